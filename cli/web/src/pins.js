// Pins and markers: values pinned where the pointer was clicked (several, cleared with a key),
// the distance between consecutive pins, and the markers at the thinnest and thickest element
// nodes with buttons that take the view there. Each is a label over the canvas at its point.
import * as THREE from 'three';

import { Escaped, Fixed } from './legend.js';
import { IsNoResult, PointOf, ValueOf } from './plot_data.js';

/// Labels over the canvas that follow points of the part as the camera moves.
export class Overlay {
  constructor(container) {
    this.layer = document.createElement('div');
    this.layer.className = 'overlay';
    container.appendChild(this.layer);
    this.items = [];
  }

  /// A label of class `kind` with `html` at `point` ([x, y, z]); returns its element.
  Add(kind, html, point) {
    const element = document.createElement('div');
    element.className = `label ${kind}`;
    element.innerHTML = html;
    this.layer.appendChild(element);
    this.items.push({ element, point: new THREE.Vector3(...point) });
    return element;
  }

  Remove(element) {
    this.items = this.items.filter((i) => i.element !== element);
    element.remove();
  }

  /// Places every label where its point is drawn by `camera` on a canvas of `width` x `height`
  /// CSS pixels; a point behind the eye hides its label.
  Place(camera, width, height) {
    const p = new THREE.Vector3();
    for (const { element, point } of this.items) {
      p.copy(point).project(camera);
      const visible = p.z > -1 && p.z < 1;
      element.style.display = visible ? '' : 'none';
      element.style.transform = `translate(${((p.x + 1) / 2) * width}px, ${((1 - p.y) / 2) * height}px)`;
    }
  }
}

/// The pinned values: each pin a found point (from the view's picking) with its label over the
/// canvas and a line in the pins' list with the distance to the pin before it.
export class Pins {
  constructor(overlay, units, changed) {
    this.overlay = overlay;
    this.units = Escaped(units);
    this.changed = changed;
    this.pins = [];
  }

  Add(found) {
    const number = this.pins.length + 1;
    const value = found.here === null ? 'no result' : `${Fixed(found.here)} ${this.units}`;
    const element = this.overlay.Add('pin', `${number}: ${value}`, found.point);
    this.pins.push({ ...found, number, element });
    this.Show();
  }

  Clear() {
    for (const pin of this.pins) this.overlay.Remove(pin.element);
    this.pins = [];
    this.Show();
  }

  Show() {
    const lines = this.pins.map((pin, i) => {
      const value = pin.here === null ? 'no result' : `${Fixed(pin.here)} ${this.units}`;
      let line = `<li data-pin="${pin.number}">pin ${pin.number}: <span class="pin-value">${value}</span>`;
      if (i > 0) {
        const before = this.pins[i - 1];
        const distance = new THREE.Vector3(...pin.point).distanceTo(new THREE.Vector3(...before.point));
        line += `, <span class="pin-distance">${Fixed(distance)}</span> ${this.units} from pin ${before.number}`;
      }
      return `${line}</li>`;
    });
    document.getElementById('pin-list').innerHTML = lines.join('');
    document.getElementById('pins-empty').style.display = this.pins.length ? 'none' : '';
    this.changed();
  }
}

/// The element nodes with the smallest and the largest value of the face meshes (the legend's
/// minimum and maximum), as { thinnest, thickest } of { value, point }; null ends when no face
/// node has a result.
export function Extremes(meshes, legend) {
  let thinnest = null;
  let thickest = null;
  for (const mesh of meshes) {
    if (mesh.role !== 'face') continue;
    const positions = mesh.bandPositions;
    for (let i = 0; i < positions.length; ++i) {
      const p = positions[i];
      if (IsNoResult(p)) continue;
      // The thinnest has the largest band position.
      if (!thinnest || p > thinnest.p) thinnest = { p, mesh, corner: i };
      if (!thickest || p < thickest.p) thickest = { p, mesh, corner: i };
    }
  }
  const place = (found) => found && {
    value: ValueOf(legend, found.p), point: PointOf(found.mesh, found.mesh.cornerNodes[found.corner]),
  };
  return { thinnest: place(thinnest), thickest: place(thickest) };
}
