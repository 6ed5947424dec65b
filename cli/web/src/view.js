// The browser view of a thickness colour plot: the meshes coloured band by band in the fragment
// shader, a light at the camera, the legend, the standard views, the mesh toggles, the threshold,
// the value under the pointer and saving the picture.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';

import { DecodeBase64, NO_RESULT, PointOf, ReadDescription, ReadMeshes, RunValue, ValueOf } from './plot_data.js';

// The colours in the data are the picture's own sRGB bytes; they are drawn unchanged.
THREE.ColorManagement.enabled = false;

const kMaxBands = 64;
const kBackground = [1, 1, 1];
// Where the threshold leaves a value out: a light grey, lighter than the "no result" grey.
const kNeutral = [0.86, 0.86, 0.86];
const kAmbient = 0.35;
const kDiffuse = 0.65;

const kVertexShader = `
attribute float bandPosition;
varying float vBandPosition;
varying vec3 vViewPosition;
void main() {
  vBandPosition = bandPosition;
  vec4 viewPosition = modelViewMatrix * vec4(position, 1.0);
  vViewPosition = viewPosition.xyz;
  gl_Position = projectionMatrix * viewPosition;
}`;

// The band comes from the value interpolated at the pixel: band b holds the band positions in
// (b, b + 1], so a value on a limit takes the thicker band, as the picture's clipping keeps it.
const kFragmentShader = `
uniform vec3 bandColours[${kMaxBands}];
uniform int bandCount;
uniform vec3 noResultColour;
uniform vec3 neutralColour;
uniform float thresholdPosition;
uniform float ambient;
uniform float diffuse;
varying float vBandPosition;
varying vec3 vViewPosition;
void main() {
  vec3 normal = normalize(cross(dFdx(vViewPosition), dFdy(vViewPosition)));
  float shade = ambient + diffuse * abs(dot(normal, normalize(-vViewPosition)));
  vec3 colour;
  if (vBandPosition < -1e29) {
    colour = noResultColour;
  } else if (!(vBandPosition > thresholdPosition)) {
    colour = neutralColour;
  } else {
    int band = clamp(int(ceil(vBandPosition)) - 1, 0, bandCount - 1);
    colour = bandColours[band];
  }
  gl_FragColor = vec4(colour * shade, 1.0);
}`;

// Picking: every triangle drawn in a colour that is its number (plus one) over all meshes.
const kPickVertexShader = `
flat varying int vTriangle;
void main() {
  vTriangle = gl_VertexID / 3;
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}`;
const kPickFragmentShader = `
uniform int firstTriangle;
flat varying int vTriangle;
void main() {
  int id = firstTriangle + vTriangle + 1;
  gl_FragColor = vec4(float(id & 255), float((id >> 8) & 255), float((id >> 16) & 255),
                      float((id >> 24) & 255)) / 255.0;
}`;

function Fixed(value) {
  return value.toFixed(3);
}

function Element(id) {
  return document.getElementById(id);
}

// Triangles of a mesh, each with points and band positions of its own; a quadrilateral is two.
// The points stay the file's 16-bit steps; the mesh's matrix takes them to the part's coordinates.
function TriangleGeometry(mesh) {
  const split = mesh.corners === 4 ? [0, 1, 2, 0, 2, 3] : [0, 1, 2];
  const perElement = split.length;
  const vertexCount = mesh.elements * perElement;
  const positions = new Uint16Array(vertexCount * 3);
  const bands = new Float32Array(vertexCount);
  const { pointSteps, cornerNodes, bandPositions } = mesh;
  let v = 0;
  for (let e = 0; e < mesh.elements; ++e) {
    const first = e * mesh.corners;
    let none = false;
    for (let k = 0; k < mesh.corners; ++k) none = none || bandPositions[first + k] === NO_RESULT;
    for (let s = 0; s < perElement; ++s, ++v) {
      const corner = first + split[s];
      const node = cornerNodes[corner];
      positions[3 * v] = pointSteps[3 * node];
      positions[3 * v + 1] = pointSteps[3 * node + 1];
      positions[3 * v + 2] = pointSteps[3 * node + 2];
      // One no-result node makes its whole element grey, as in the picture.
      bands[v] = none ? NO_RESULT : bandPositions[corner];
    }
  }
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
  geometry.setAttribute('bandPosition', new THREE.BufferAttribute(bands, 1));
  geometry.boundingSphere = new THREE.Sphere(new THREE.Vector3(32767.5, 32767.5, 32767.5), 56755);
  return geometry;
}

// The box of a mesh's nodes, from the box its steps span.
function MeshBox(mesh) {
  if (mesh.nodes === 0) return new THREE.Box3();
  const { origin, step } = mesh.positions;
  return new THREE.Box3(new THREE.Vector3(...origin),
    new THREE.Vector3(...origin.map((o, k) => o + 65535 * step[k])));
}

function Uniforms(description) {
  const colours = [];
  for (let i = 0; i < kMaxBands; ++i) {
    const c = description.legend.colours[Math.min(i, description.legend.colours.length - 1)];
    colours.push(new THREE.Vector3(c[0] / 255, c[1] / 255, c[2] / 255));
  }
  const grey = description.legend.noResult;
  return {
    bandColours: { value: colours },
    bandCount: { value: description.legend.bands },
    noResultColour: { value: new THREE.Vector3(grey[0] / 255, grey[1] / 255, grey[2] / 255) },
    neutralColour: { value: new THREE.Vector3(...kNeutral) },
    thresholdPosition: { value: -Infinity },
    ambient: { value: kAmbient },
    diffuse: { value: kDiffuse },
  };
}

function Escaped(text) {
  return String(text).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

function LegendHtml(description) {
  const { legend } = description;
  const units = Escaped(description.units);
  const width = (legend.max - legend.min) / legend.bands;
  // Values beyond the legend take its end bands' colours, so an end band that holds such values
  // says so instead of giving a limit the data passes.
  const openTop = description.values.max > legend.max;
  const openBottom = description.values.min < legend.min;
  const rows = [];
  for (let b = 0; b < legend.bands; ++b) {
    const upper = b === 0 ? legend.max : legend.max - b * width;
    const lower = b === legend.bands - 1 ? legend.min : legend.max - (b + 1) * width;
    const [r, g, bl] = legend.colours[b];
    let label = `${Fixed(lower)} – ${Fixed(upper)}`;
    if (b === 0 && openTop) label = `${Fixed(lower)} and above`;
    else if (b === legend.bands - 1 && openBottom) label = `below ${Fixed(upper)}`;
    rows.push(`<tr><td class="swatch" style="background:rgb(${r},${g},${bl})"></td>` +
              `<td>${label}</td></tr>`);
  }
  if (description.hasNoResult) {
    const [r, g, b] = legend.noResult;
    rows.push(`<tr><td class="swatch" style="background:rgb(${r},${g},${b})"></td><td>no result</td></tr>`);
  }
  return `<h2>Thickness (${units})</h2><table>${rows.join('')}</table>` +
         `<div class="figures">min ${Fixed(description.values.min)} ${units}<br>` +
         `max ${Fixed(description.values.max)} ${units}</div>`;
}


class ThicknessView {
  constructor(description, meshes) {
    this.description = description;
    this.meshes = meshes;
    this.container = Element('view');
    this.renderer = new THREE.WebGLRenderer({ antialias: false, preserveDrawingBuffer: true });
    this.renderer.outputColorSpace = THREE.LinearSRGBColorSpace;
    this.renderer.setPixelRatio(window.devicePixelRatio || 1);
    this.renderer.setClearColor(new THREE.Color(...kBackground), 1);
    this.container.appendChild(this.renderer.domElement);
    this.canvas = this.renderer.domElement;
    /// How colours are drawn: a colour times (ambient + diffuse * |cos|) of the angle between the
    /// triangle and the line to the eye; the threshold's and the background's colours (0 to 1).
    this.look = { ambient: kAmbient, diffuse: kDiffuse, neutral: kNeutral, background: kBackground };

    this.scene = new THREE.Scene();
    this.pickScene = new THREE.Scene();
    this.uniforms = Uniforms(description);
    this.material = new THREE.ShaderMaterial({
      uniforms: this.uniforms,
      vertexShader: kVertexShader,
      fragmentShader: kFragmentShader,
      side: THREE.DoubleSide,
    });
    // The range mesh lies on the faces it was taken from: drawn just in front of them.
    this.rangeMaterial = this.material.clone();
    this.rangeMaterial.uniforms = this.uniforms;
    this.rangeMaterial.polygonOffset = true;
    this.rangeMaterial.polygonOffsetFactor = -1;
    this.rangeMaterial.polygonOffsetUnits = -4;

    this.shown = { face: true, range: false, filler: true };
    // A mesh's triangles are made and uploaded when it is first shown.
    this.drawn = [];
    let firstTriangle = 0;
    const box = new THREE.Box3();
    for (const mesh of meshes) {
      const trianglesPerElement = mesh.corners === 4 ? 2 : 1;
      const triangles = mesh.elements * trianglesPerElement;
      this.drawn.push({ mesh, object: null, pickObject: null, firstTriangle, triangles, trianglesPerElement });
      firstTriangle += triangles;
      box.union(MeshBox(mesh));
    }
    this.box = box.isEmpty() ? new THREE.Box3(new THREE.Vector3(-1, -1, -1), new THREE.Vector3(1, 1, 1)) : box;
    this.sphere = this.box.getBoundingSphere(new THREE.Sphere());

    this.camera = new THREE.PerspectiveCamera(30, 1, this.sphere.radius / 100, this.sphere.radius * 100);
    this.camera.up.set(0, 0, 1);
    this.controls = new OrbitControls(this.camera, this.canvas);
    this.controls.screenSpacePanning = true;
    this.controls.addEventListener('change', () => this.RequestRender());
    this.pickTarget = new THREE.WebGLRenderTarget(1, 1);
    this.pickPixel = new Uint8Array(4);

    this.UpdateVisibility();
    this.Resize();
    this.SetView(description.view || 'iso');
    window.addEventListener('resize', () => {
      this.Resize();
      this.RequestRender();
    });
  }

  Resize() {
    const width = Math.max(1, this.container.clientWidth);
    const height = Math.max(1, this.container.clientHeight);
    this.renderer.setSize(width, height, false);
    this.camera.aspect = width / height;
    this.camera.updateProjectionMatrix();
  }

  /// Looks at the whole part from the iso, top, front or side direction, z up.
  SetView(name) {
    const directions = { iso: [1, -1, 1], top: [0, 0, 1], front: [0, -1, 0], side: [1, 0, 0] };
    const direction = new THREE.Vector3(...(directions[name] || directions.iso)).normalize();
    this.camera.up.set(0, 0, 1);
    if (name === 'top') this.camera.up.set(0, 1, 0);
    const halfFov = THREE.MathUtils.degToRad(this.camera.fov / 2);
    const fit = Math.min(halfFov, Math.atan(Math.tan(halfFov) * this.camera.aspect));
    const distance = this.sphere.radius / Math.sin(fit);
    this.controls.target.copy(this.sphere.center);
    this.camera.position.copy(this.sphere.center).addScaledVector(direction, distance);
    this.camera.lookAt(this.sphere.center);
    this.controls.update();
    this.RequestRender();
  }

  Show(role, shown) {
    this.shown[role] = shown;
    this.UpdateVisibility();
    this.RequestRender();
  }

  UpdateVisibility() {
    for (const d of this.drawn) {
      const shown = this.shown[d.mesh.role];
      if (shown && !d.object) this.MakeObjects(d);
      if (d.object) d.object.visible = d.pickObject.visible = shown;
    }
  }

  MakeObjects(drawn) {
    const { mesh } = drawn;
    const geometry = TriangleGeometry(mesh);
    const range = mesh.role === 'range';
    const object = new THREE.Mesh(geometry, range ? this.rangeMaterial : this.material);
    const pickMaterial = new THREE.ShaderMaterial({
      uniforms: { firstTriangle: { value: drawn.firstTriangle } },
      vertexShader: kPickVertexShader,
      fragmentShader: kPickFragmentShader,
      side: THREE.DoubleSide,
      polygonOffset: range,
      polygonOffsetFactor: range ? -1 : 0,
      polygonOffsetUnits: range ? -4 : 0,
    });
    const pickObject = new THREE.Mesh(geometry, pickMaterial);
    for (const o of [object, pickObject]) {
      o.frustumCulled = false;
      o.position.set(...mesh.positions.origin);
      o.scale.set(...mesh.positions.step);
    }
    this.scene.add(object);
    this.pickScene.add(pickObject);
    drawn.object = object;
    drawn.pickObject = pickObject;
  }

  /// Shows only values thinner than `thickness` in their colours; null shows every value.
  SetThreshold(thickness) {
    const { legend } = this.description;
    const width = (legend.max - legend.min) / legend.bands;
    this.uniforms.thresholdPosition.value = thickness === null ? -Infinity : (legend.max - thickness) / width;
    this.RequestRender();
  }

  /// Draws the view at the next frame, once however often it is asked for before then.
  RequestRender() {
    if (this.renderPending) return;
    this.renderPending = true;
    requestAnimationFrame(() => {
      this.renderPending = false;
      this.Render();
    });
  }

  Render() {
    this.camera.updateMatrixWorld();
    this.renderer.setRenderTarget(null);
    this.renderer.render(this.scene, this.camera);
    this.frames = (this.frames || 0) + 1;
  }

  /// What lies under canvas point (`x`, `y`) in CSS pixels: the mesh, its element, the face, the
  /// element node nearest to where the pointer meets the element and its value; null for none.
  Pick(x, y) {
    const width = this.container.clientWidth;
    const height = this.container.clientHeight;
    this.camera.setViewOffset(width, height, Math.floor(x), Math.floor(y), 1, 1);
    this.renderer.setRenderTarget(this.pickTarget);
    this.renderer.setClearColor(0x000000, 0);
    this.renderer.clear();
    this.renderer.render(this.pickScene, this.camera);
    this.renderer.readRenderTargetPixels(this.pickTarget, 0, 0, 1, 1, this.pickPixel);
    this.renderer.setRenderTarget(null);
    this.renderer.setClearColor(new THREE.Color(...kBackground), 1);
    this.camera.clearViewOffset();
    const p = this.pickPixel;
    const id = (p[0] | (p[1] << 8) | (p[2] << 16) | (p[3] << 24)) >>> 0;
    if (id === 0) return null;
    const triangle = id - 1;
    const drawn = this.drawn.find((d) => triangle >= d.firstTriangle && triangle < d.firstTriangle + d.triangles);
    if (!drawn) return null;
    const element = Math.floor((triangle - drawn.firstTriangle) / drawn.trianglesPerElement);
    return this.Describe(drawn.mesh, element, this.PointerRay(x, y, width, height));
  }

  PointerRay(x, y, width, height) {
    const ndc = new THREE.Vector2(((x + 0.5) / width) * 2 - 1, 1 - ((y + 0.5) / height) * 2);
    const raycaster = new THREE.Raycaster();
    raycaster.setFromCamera(ndc, this.camera);
    return raycaster.ray;
  }

  Describe(mesh, element, ray) {
    const corners = [];
    for (let k = 0; k < mesh.corners; ++k) {
      corners.push(new THREE.Vector3(...PointOf(mesh, mesh.cornerNodes[element * mesh.corners + k])));
    }
    // Where the ray meets the element's plane; the element node nearest to it.
    const plane = new THREE.Plane().setFromCoplanarPoints(corners[0], corners[1], corners[2]);
    const hit = ray.intersectPlane(plane, new THREE.Vector3()) || corners[0].clone();
    let nearest = 0;
    for (let k = 1; k < corners.length; ++k) {
      if (corners[k].distanceToSquared(hit) < corners[nearest].distanceToSquared(hit)) nearest = k;
    }
    const faceTag = mesh.faceRuns ? RunValue(mesh.faceRuns, element, false) : mesh.faceTag;
    const face = this.description.faces[String(faceTag)];
    return {
      mesh: mesh.name,
      role: mesh.role,
      faceTag,
      faceName: face === undefined ? null : face,
      element,
      label: RunValue(mesh.labelRuns, element, true),
      node: nearest,
      value: ValueOf(this.description.legend, mesh.bandPositions[element * mesh.corners + nearest]),
    };
  }

  ShowHover(x, y) {
    const found = this.Pick(x, y);
    const panel = Element('hover');
    if (!found) {
      panel.textContent = '';
      return found;
    }
    const units = Escaped(this.description.units);
    const face = found.faceTag === 0 ? 'none (filler)' :
      `${Escaped(found.faceName === null ? '' : found.faceName)} (tag ${found.faceTag})`;
    const value = found.value === null ? 'no result' : `${Fixed(found.value)} ${units}`;
    panel.innerHTML = `<div>mesh: ${Escaped(found.mesh)}</div><div>face: ${face}</div>` +
      `<div>element: ${found.label}</div><div>value at node ${found.node + 1}: ` +
      `<span id="hover-value">${value}</span></div>`;
    return found;
  }

  SavePng() {
    this.Render();
    this.canvas.toBlob((blob) => {
      const link = document.createElement('a');
      link.download = 'thickness-view.png';
      link.href = URL.createObjectURL(blob);
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  }
}

function SetUpControls(view, description) {
  for (const button of document.querySelectorAll('[data-view]'))
    button.addEventListener('click', () => view.SetView(button.dataset.view));
  for (const role of ['face', 'range', 'filler']) {
    const box = Element(`show-${role}`);
    const present = description.meshes.some((m) => m.role === role && m.elements > 0);
    box.disabled = !present;
    box.checked = present && view.shown[role];
    box.addEventListener('change', () => view.Show(role, box.checked));
  }
  const slider = Element('threshold');
  const text = Element('threshold-text');
  const { legend, units } = description;
  // A thousand steps from the legend's minimum to its maximum; at the maximum every value shows.
  const kSteps = 1000;
  slider.min = 0;
  slider.max = kSteps;
  slider.step = 1;
  slider.value = kSteps;
  const update = () => {
    const step = Number(slider.value);
    const all = step >= kSteps;
    const value = legend.min + (legend.max - legend.min) * (step / kSteps);
    text.textContent = all ? 'all values' : `${Fixed(value)} ${units}`;
    view.SetThreshold(all ? null : value);
  };
  slider.addEventListener('input', update);
  update();
  Element('save').addEventListener('click', () => view.SavePng());
  let pending = null;
  view.canvas.addEventListener('pointermove', (event) => {
    if (event.buttons !== 0) return;
    const rect = view.canvas.getBoundingClientRect();
    pending = [event.clientX - rect.left, event.clientY - rect.top];
    requestAnimationFrame(() => {
      if (pending) view.ShowHover(...pending);
      pending = null;
    });
  });
  view.canvas.addEventListener('pointerleave', () => {
    pending = null;
    Element('hover').textContent = '';
  });
}

function Start() {
  performance.mark('start');
  const description = ReadDescription(document);
  document.title = description.title;
  document.querySelector('#title h1').textContent = description.title;
  document.querySelector('#title p').textContent = description.subtitle;
  Element('legend').innerHTML = LegendHtml(description);
  const bytes = DecodeBase64(document.getElementById('vorn-data').textContent.trim());
  performance.mark('decoded');
  const meshes = ReadMeshes(description, bytes);
  performance.mark('read');
  const view = new ThicknessView(description, meshes);
  SetUpControls(view, description);
  view.Render();
  performance.mark('first frame');
  window.thicknessView = view;
  view.ready = true;
}

try {
  Start();
} catch (error) {
  const panel = Element('error');
  panel.style.display = 'block';
  panel.textContent = `This view cannot be shown: ${error.message}`;
  throw error;
}
