// A page script for the glTF file's test: three.js's GLTFLoader reads a thickness.glb and draws it
// unlit with an orthographic camera, as a glTF viewer would; the test bundles this with esbuild.
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';

let renderer = null;

/// Loads the glb (base64) and draws it on a white background, `width` x `height` pixels, seen along
/// `direction` (in the part's own coordinates, from the eye towards the part), the whole part in
/// view. Returns the meshes as three.js holds them (its names, the extras of the file's meshes)
/// and the file's mesh names, the matrix from the part's coordinates (mm) to clip space and its
/// inverse, and the materials' types.
window.RenderGlb = async (base64, width, height, direction) => {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const gltf = await new GLTFLoader().parseAsync(bytes.buffer, '');
  const canvas = document.getElementById('view');
  canvas.width = width;
  canvas.height = height;
  if (!renderer) renderer = new THREE.WebGLRenderer({ canvas, antialias: false, preserveDrawingBuffer: true });
  renderer.setPixelRatio(1);
  renderer.setSize(width, height, false);
  renderer.setClearColor(0xffffff, 1);
  const scene = new THREE.Scene();
  scene.add(gltf.scene);
  scene.updateMatrixWorld(true);

  // The part's root node takes the part's mm, z up, into the scene's metres, y up.
  const root = gltf.scene.children[0];
  const towards = new THREE.Vector3(...direction).transformDirection(root.matrixWorld);
  const sphere = new THREE.Box3().setFromObject(gltf.scene).getBoundingSphere(new THREE.Sphere());
  const r = sphere.radius * 1.05;
  const aspect = width / height;
  const camera = new THREE.OrthographicCamera(-r * Math.max(aspect, 1), r * Math.max(aspect, 1),
    r / Math.min(aspect, 1), -r / Math.min(aspect, 1), 0.5 * r, 4 * r);
  camera.position.copy(sphere.center).addScaledVector(towards, -2 * r);
  camera.up.set(0, 1, 0);
  if (Math.abs(towards.y) > 0.999) camera.up.set(0, 0, -1);
  camera.lookAt(sphere.center);
  camera.updateMatrixWorld(true);
  renderer.render(scene, camera);

  const partToClip = camera.projectionMatrix.clone().multiply(camera.matrixWorldInverse).multiply(root.matrixWorld);
  const meshes = [];
  gltf.scene.traverse((o) => {
    if (o.isMesh) meshes.push({ name: o.name, ...o.userData, material: o.material.type, side: o.material.side });
  });
  return {
    meshes, names: gltf.parser.json.meshes.map((m) => m.name), partToClip: partToClip.toArray(), clipToPart: partToClip.clone().invert().toArray(),
    extras: gltf.parser.json.asset.extras,
  };
};

/// The canvas's pixels at `points` ([x, y]), as [r, g, b].
window.GlbPixels = (points) => {
  const source = document.getElementById('view');
  const canvas = document.createElement('canvas');
  canvas.width = source.width;
  canvas.height = source.height;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(source, 0, 0);
  return points.map(([x, y]) => Array.from(context.getImageData(x, y, 1, 1).data.slice(0, 3)));
};
