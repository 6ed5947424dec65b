// The section: a plane along x, y or z or across the view direction that hides what lies beyond
// it, moved through the part with a slider and flipped with a key; the walls it cuts show their
// inside in a flat grey.
import * as THREE from 'three';

import { Fixed } from './legend.js';

/// Steps of the section's slider across the part.
export const kSectionSteps = 1000;

const kAxes = { x: 0, y: 1, z: 2 };

/// The plane of section `section` ({ axis: 'off', 'x', 'y', 'z' or 'view', step, flipped }) over
/// part box `box` seen by `camera` looking at `target`, as { normal, constant, at, text }: points
/// p with normal · p > constant are hidden. Null when the section is off.
export function SectionPlane(section, box, camera, target) {
  if (section.axis === 'off') return null;
  const fraction = section.step / kSectionSteps;
  const sign = section.flipped ? -1 : 1;
  if (section.axis in kAxes) {
    const k = kAxes[section.axis];
    const low = box.min.getComponent(k);
    const high = box.max.getComponent(k);
    const at = low + (high - low) * fraction;
    const normal = new THREE.Vector3();
    normal.setComponent(k, sign);
    return { normal, constant: sign * at, text: `hides ${section.axis} ${sign > 0 ? '>' : '<'} ${Fixed(at)}` };
  }
  // Across the view: what lies between the eye and the plane is hidden, so that the cut faces the
  // eye; flipped, what lies behind it.
  const sphere = box.getBoundingSphere(new THREE.Sphere());
  const towardsEye = camera.position.clone().sub(target).normalize();
  const depth = sphere.radius * (1 - 2 * fraction);
  const point = sphere.center.clone().addScaledVector(towardsEye, depth);
  const normal = towardsEye.multiplyScalar(sign);
  return {
    normal, constant: normal.dot(point),
    text: `hides ${sign > 0 ? 'the near side' : 'the far side'}, ${Fixed(depth)} from the centre`,
  };
}

/// Sets up the section's controls: the axis choice, the slider, the flip button and the key
/// "f"; `changed()` is called whenever the section changes.
export function SetUpSection(section, changed) {
  const axis = document.getElementById('section-axis');
  const slider = document.getElementById('section-at');
  slider.min = '0';
  slider.max = String(kSectionSteps);
  slider.step = '1';
  slider.value = String(section.step);
  axis.value = section.axis;
  axis.addEventListener('change', () => {
    section.axis = axis.value;
    changed();
  });
  slider.addEventListener('input', () => {
    section.step = Number(slider.value);
    changed();
  });
  const flip = () => {
    section.flipped = !section.flipped;
    changed();
  };
  document.getElementById('section-flip').addEventListener('click', flip);
  return { flip };
}
