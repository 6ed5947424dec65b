// The browser view of a thickness colour plot: the meshes coloured band by band in the fragment
// shader, a light at the camera (or none), the standard views, the mesh toggles, the value under
// the pointer, and the page's tools from the modules beside this one: the section, the limits and
// histogram, pins and markers, the face list and the legend editor; saving the picture with its
// legend and title.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';

import { BandAreas, LimitAreas, PartTriangles } from './areas.js';
import { ElementsOfFace, FacesByThinnest, SetUpFaceList } from './face_list.js';
import { BandWidth, Escaped, Fixed, LegendHtml, kMaxBands, SetUpLegendEditor } from './legend.js';
import { Extremes, Overlay, Pins } from './pins.js';
import { DecodeBase64, IsNoResult, NO_RESULT, PointOf, ReadDescription, ReadMeshes, RunValue, ValueOf } from './plot_data.js';
import { kSectionSteps, SectionPlane, SetUpSection } from './section.js';
import { kFragmentShader, kPickFragmentShader, kPickVertexShader, kVertexShader } from './shaders.js';
import { SavePng } from './save_png.js';

// The colours in the data are the picture's own sRGB bytes; they are drawn unchanged.
THREE.ColorManagement.enabled = false;

const kBackground = [1, 1, 1];
// Where the limits leave a value out: a light grey, lighter than the "no result" grey.
const kNeutral = [0.86, 0.86, 0.86];
// The inside of a wall the section cuts: darker than the "no result" grey, never shaded.
const kSectionColour = [0.42, 0.42, 0.45];
const kHighlightColour = [1, 0, 1];
const kHighlight = 0.45;
const kAmbient = 0.35;
const kDiffuse = 0.65;
// A press and release closer than this (CSS pixels) is a click, not a turn of the view.
const kClickSlop = 4;

function Element(id) {
  return document.getElementById(id);
}

function Rgb01(c) {
  return new THREE.Vector3(c[0] / 255, c[1] / 255, c[2] / 255);
}

// Triangles of `elements` of a mesh (all when null), each with points and band positions of its
// own; a quadrilateral is two. The points stay the file's 16-bit steps; the mesh's matrix takes
// them to the part's coordinates.
function TriangleGeometry(mesh, elements = null) {
  const split = mesh.corners === 4 ? [0, 1, 2, 0, 2, 3] : [0, 1, 2];
  const perElement = split.length;
  const count = elements ? elements.length : mesh.elements;
  const positions = new Uint16Array(count * perElement * 3);
  const bands = new Float32Array(count * perElement);
  const { pointSteps, cornerNodes, bandPositions } = mesh;
  let v = 0;
  for (let i = 0; i < count; ++i) {
    const first = (elements ? elements[i] : i) * mesh.corners;
    let none = false;
    for (let k = 0; k < mesh.corners; ++k) none = none || IsNoResult(bandPositions[first + k]);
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
  const grey = description.legend.noResult;
  const uniforms = {
    bandColours: { value: Array.from({ length: kMaxBands }, () => new THREE.Vector3()) },
    bandCount: { value: description.legend.bands },
    positionScale: { value: 1 },
    positionOffset: { value: 0 },
    noResultColour: { value: Rgb01(grey) },
    neutralColour: { value: new THREE.Vector3(...kNeutral) },
    sectionColour: { value: new THREE.Vector3(...kSectionColour) },
    highlightColour: { value: new THREE.Vector3(...kHighlightColour) },
    highlight: { value: 0 },
    limitsOn: { value: false },
    thinnerPosition: { value: 1e38 },
    thickerPosition: { value: -1e38 },
    soloBand: { value: -1 },
    unlit: { value: false },
    ambient: { value: kAmbient },
    diffuse: { value: kDiffuse },
    sectionOn: { value: false },
    sectionInside: { value: true },
    sectionPlane: { value: new THREE.Vector4() },
  };
  return uniforms;
}

// Barycentric weights of `point` in the triangle `a`, `b`, `c` (in its plane).
function Weights(point, a, b, c) {
  const weights = new THREE.Vector3();
  THREE.Triangle.getBarycoord(point, a, b, c, weights);
  return [weights.x, weights.y, weights.z];
}

class ThicknessView {
  constructor(description, meshes) {
    this.description = description;
    this.meshes = meshes;
    /// The file's legend, which the band positions of the meshes are in, and the legend drawn.
    this.fileLegend = description.legend;
    this.legend = description.legend;
    this.container = Element('view');
    this.renderer = new THREE.WebGLRenderer({ antialias: false, preserveDrawingBuffer: true });
    this.renderer.outputColorSpace = THREE.LinearSRGBColorSpace;
    this.renderer.setPixelRatio(window.devicePixelRatio || 1);
    this.renderer.setClearColor(new THREE.Color(...kBackground), 1);
    this.container.appendChild(this.renderer.domElement);
    this.canvas = this.renderer.domElement;
    this.overlay = new Overlay(this.container);
    /// How colours are drawn: a colour times (ambient + diffuse * |cos|) of the angle between the
    /// triangle and the line to the eye (1 when unlit); the limits', the section's and the
    /// background's colours (0 to 1); the highlight mixed in by its share.
    this.look = {
      ambient: kAmbient, diffuse: kDiffuse, neutral: kNeutral, background: kBackground,
      section: kSectionColour, highlight: kHighlightColour, highlightShare: kHighlight,
    };

    this.scene = new THREE.Scene();
    this.pickScene = new THREE.Scene();
    this.uniforms = Uniforms(description);
    this.material = this.Material({});
    // The range mesh lies on the faces it was taken from: drawn just in front of them.
    this.rangeMaterial = this.Material({ polygonOffset: true, polygonOffsetFactor: -1, polygonOffsetUnits: -4 });
    // A highlighted face is drawn again over itself, its colours mixed with the highlight.
    this.highlightMaterial = this.Material({ polygonOffset: true, polygonOffsetFactor: -2, polygonOffsetUnits: -8 },
      { highlight: { value: kHighlight } });
    this.highlighted = null;

    this.shown = { face: true, range: false, filler: true };
    this.limits = { thinner: null, thicker: null };
    this.section = { axis: 'off', step: kSectionSteps / 2, flipped: false };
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
    this.controls.addEventListener('change', () => {
      // A section across the view turns with it.
      if (this.section.axis === 'view') this.UpdateSection();
      this.RequestRender();
    });
    this.pickTarget = new THREE.WebGLRenderTarget(1, 1);
    this.pickPixel = new Uint8Array(4);
    this.pins = new Pins(this.overlay, description.units, () => this.RequestRender());

    this.SetLegend(description.legend);
    this.UpdateVisibility();
    this.Resize();
    this.SetView(description.view || 'iso');
    window.addEventListener('resize', () => {
      this.Resize();
      this.RequestRender();
    });
  }

  Material(options, ownUniforms = {}) {
    return new THREE.ShaderMaterial({
      uniforms: { ...this.uniforms, ...ownUniforms },
      vertexShader: kVertexShader,
      fragmentShader: kFragmentShader,
      side: THREE.DoubleSide,
      ...options,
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

  /// Looks at `point` from the current direction, no farther than the part's radius.
  GoTo(point) {
    const target = new THREE.Vector3(...point);
    const offset = this.camera.position.clone().sub(this.controls.target);
    const distance = Math.min(offset.length(), this.sphere.radius);
    this.controls.target.copy(target);
    this.camera.position.copy(target).addScaledVector(offset.normalize(), distance);
    this.controls.update();
    this.RequestRender();
  }

  Show(role, shown) {
    this.shown[role] = shown;
    this.UpdateVisibility();
    this.RequestRender();
  }

  // The filler completes the face meshes: shown with them only, so that the range mesh can be
  // shown alone.
  Visible(role) {
    return this.shown[role] && (role !== 'filler' || this.shown.face);
  }

  UpdateVisibility() {
    for (const d of this.drawn) {
      const shown = this.Visible(d.mesh.role);
      if (shown && !d.object) this.MakeObjects(d);
      if (d.object) d.object.visible = d.pickObject.visible = shown;
    }
    if (this.highlighted) this.highlighted.visible = this.shown.face;
  }

  MakeObjects(drawn) {
    const { mesh } = drawn;
    const geometry = TriangleGeometry(mesh);
    const range = mesh.role === 'range';
    const object = new THREE.Mesh(geometry, range ? this.rangeMaterial : this.material);
    const pickMaterial = new THREE.ShaderMaterial({
      uniforms: {
        firstTriangle: { value: drawn.firstTriangle },
        sectionOn: this.uniforms.sectionOn,
        sectionPlane: this.uniforms.sectionPlane,
      },
      vertexShader: kPickVertexShader,
      fragmentShader: kPickFragmentShader,
      side: THREE.DoubleSide,
      polygonOffset: range,
      polygonOffsetFactor: range ? -1 : 0,
      polygonOffsetUnits: range ? -4 : 0,
    });
    const pickObject = new THREE.Mesh(geometry, pickMaterial);
    this.Place(object, mesh);
    this.Place(pickObject, mesh);
    this.scene.add(object);
    this.pickScene.add(pickObject);
    drawn.object = object;
    drawn.pickObject = pickObject;
  }

  Place(object, mesh) {
    object.frustumCulled = false;
    object.position.set(...mesh.positions.origin);
    object.scale.set(...mesh.positions.step);
  }

  /// Draws the legend `legend` ({ min, max, bands, colours }): the shader's band colours and the
  /// scale from the file's band positions to its own, at once; the limits keep their values.
  SetLegend(legend) {
    this.legend = legend;
    const file = this.fileLegend;
    const width = BandWidth(legend);
    // p' = (max' - v) / w' with v = max - p w.
    this.uniforms.positionScale.value = BandWidth(file) / width;
    this.uniforms.positionOffset.value = (legend.max - file.max) / width;
    this.uniforms.bandCount.value = legend.bands;
    this.uniforms.bandColours.value.forEach((c, i) => c.copy(Rgb01(legend.colours[Math.min(i, legend.bands - 1)])));
    this.uniforms.soloBand.value = -1;
    this.SetLimits(this.limits.thinner, this.limits.thicker);
    this.ShowLegend();
  }

  ShowLegend() {
    const solo = this.uniforms.soloBand.value;
    this.bandAreas = this.triangles ? BandAreas(this.triangles, this.legend) : null;
    const panel = Element('legend-table');
    panel.innerHTML = LegendHtml(this.description, this.legend, this.bandAreas, solo);
    for (const row of panel.querySelectorAll('tr[data-band]')) {
      if (row.dataset.band === 'none') continue;
      row.addEventListener('click', () => this.Solo(Number(row.dataset.band)));
    }
  }

  /// Shows band `band` alone (the others in the limits' grey), or every band again when it was
  /// the one shown alone.
  Solo(band) {
    this.uniforms.soloBand.value = this.uniforms.soloBand.value === band ? -1 : band;
    for (const row of Element('legend-table').querySelectorAll('tr[data-band]'))
      row.classList.toggle('solo', Number(row.dataset.band) === this.uniforms.soloBand.value);
    this.RequestRender();
  }

  /// Keeps in their colours only values thinner than `thinner` and values thicker than
  /// `thicker`, the rest in a light grey; with both null every value shows.
  SetLimits(thinner, thicker) {
    this.limits = { thinner, thicker };
    const { legend } = this;
    const width = BandWidth(legend);
    this.uniforms.limitsOn.value = thinner !== null || thicker !== null;
    this.uniforms.thinnerPosition.value = thinner === null ? 1e38 : (legend.max - thinner) / width;
    this.uniforms.thickerPosition.value = thicker === null ? -1e38 : (legend.max - thicker) / width;
    this.ShowLimitAreas();
    this.RequestRender();
  }

  /// Kept for the threshold's callers: shows only values thinner than `thickness`.
  SetThreshold(thickness) {
    this.SetLimits(thickness, this.limits.thicker);
  }

  ShowLimitAreas() {
    if (!this.triangles) return;
    const areas = LimitAreas(this.triangles, this.limits.thinner, this.limits.thicker);
    this.limitAreas = areas;
    const units = Escaped(this.description.units);
    const text = (on, area) => on === null ? '' :
      `${area.toFixed(1)} ${units}² (${(areas.total > 0 ? (100 * area) / areas.total : 0).toFixed(1)} %)`;
    Element('thinner-area').innerHTML = text(this.limits.thinner, areas.thinner);
    Element('thicker-area').innerHTML = text(this.limits.thicker, areas.thicker);
  }

  UpdateSection() {
    const plane = SectionPlane(this.section, this.box, this.camera, this.controls.target);
    this.uniforms.sectionOn.value = plane !== null;
    if (plane) this.uniforms.sectionPlane.value.set(plane.normal.x, plane.normal.y, plane.normal.z, plane.constant);
    Element('section-text').textContent = plane ? plane.text : '';
    this.sectionPlane = plane;
    this.RequestRender();
  }

  /// Whether the section draws the triangles it shows from their back flat grey, as the inside of
  /// the walls it cuts (right where the faces' triangles face outwards).
  SetSectionInside(inside) {
    this.uniforms.sectionInside.value = inside;
    this.RequestRender();
  }

  SetUnlit(unlit) {
    this.uniforms.unlit.value = unlit;
    this.RequestRender();
  }

  /// Highlights face `tag` (null: none) by drawing its elements again, mixed with the highlight.
  HighlightFace(tag) {
    if (this.highlighted) {
      this.scene.remove(this.highlighted);
      for (const object of this.highlighted.children) object.geometry.dispose();
      this.highlighted = null;
    }
    if (tag !== null) {
      const group = new THREE.Group();
      for (const mesh of this.meshes) {
        const elements = ElementsOfFace(mesh, tag);
        if (elements.length === 0) continue;
        const object = new THREE.Mesh(TriangleGeometry(mesh, elements), this.highlightMaterial);
        this.Place(object, mesh);
        group.add(object);
      }
      this.highlighted = group;
      this.scene.add(group);
      this.UpdateVisibility();
    }
    this.RequestRender();
  }

  /// Measures the part once it is drawn: the triangles' areas for the limits and the histogram,
  /// the thinnest and thickest spots and the faces by their thinnest value.
  Analyse() {
    this.triangles = PartTriangles(this.meshes, this.fileLegend);
    this.extremes = Extremes(this.meshes, this.fileLegend);
    this.faces = FacesByThinnest(this.description, this.meshes);
    this.ShowLegend();
    this.ShowLimitAreas();
    const units = Escaped(this.description.units);
    for (const end of ['thinnest', 'thickest']) {
      const spot = this.extremes[end];
      const button = Element(`go-${end}`);
      button.disabled = !spot;
      if (!spot) continue;
      Element(`${end}-value`).textContent = `${Fixed(spot.value)} ${this.description.units}`;
      this.overlay.Add(`marker ${end}`, `${end} ${Fixed(spot.value)} ${units}`, spot.point);
      button.addEventListener('click', () => this.GoTo(spot.point));
    }
    SetUpFaceList(this.faces, this.description.units, (tag) => this.HighlightFace(tag));
    // The colours are as drawn: only the markers need placing, not another frame.
    this.overlay.Place(this.camera, this.container.clientWidth, this.container.clientHeight);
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
    this.overlay.Place(this.camera, this.container.clientWidth, this.container.clientHeight);
    this.frames = (this.frames || 0) + 1;
  }

  /// What lies under canvas point (`x`, `y`) in CSS pixels: the mesh, its element, the face, the
  /// point, the value interpolated there, the element node nearest to it and its value; null
  /// for none.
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
    const half = (triangle - drawn.firstTriangle) % drawn.trianglesPerElement;
    return this.Describe(drawn.mesh, element, half, this.PointerRay(x, y, width, height));
  }

  // The ray through canvas point (x, y) in CSS pixels: (0.5, 0.5) is the first pixel's centre.
  PointerRay(x, y, width, height) {
    const ndc = new THREE.Vector2((x / width) * 2 - 1, 1 - (y / height) * 2);
    const raycaster = new THREE.Raycaster();
    raycaster.setFromCamera(ndc, this.camera);
    return raycaster.ray;
  }

  Describe(mesh, element, half, ray) {
    const first = element * mesh.corners;
    const corners = [];
    for (let k = 0; k < mesh.corners; ++k) corners.push(new THREE.Vector3(...PointOf(mesh, mesh.cornerNodes[first + k])));
    const triangle = half === 1 ? [0, 2, 3] : [0, 1, 2];
    const [a, b, c] = triangle.map((k) => corners[k]);
    // Where the ray meets the triangle's plane; the element node nearest to it.
    const plane = new THREE.Plane().setFromCoplanarPoints(a, b, c);
    const hit = ray.intersectPlane(plane, new THREE.Vector3()) || a.clone();
    let nearest = 0;
    for (let k = 1; k < corners.length; ++k) {
      if (corners[k].distanceToSquared(hit) < corners[nearest].distanceToSquared(hit)) nearest = k;
    }
    const positions = triangle.map((k) => mesh.bandPositions[first + k]);
    let none = false;
    for (let k = 0; k < mesh.corners; ++k) none = none || IsNoResult(mesh.bandPositions[first + k]);
    const weights = Weights(hit, a, b, c);
    const here = none ? null : ValueOf(this.fileLegend, positions.reduce((sum, p, i) => sum + weights[i] * p, 0));
    const faceTag = mesh.faceRuns ? RunValue(mesh.faceRuns, element, false) : mesh.faceTag;
    const face = this.description.faces[String(faceTag)];
    return {
      mesh: mesh.name,
      role: mesh.role,
      faceTag,
      faceName: face === undefined ? null : face,
      element,
      label: RunValue(mesh.labelRuns, element, true),
      point: hit.toArray(),
      here,
      node: nearest,
      value: none ? null : ValueOf(this.fileLegend, mesh.bandPositions[first + nearest]),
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
    const value = (v) => v === null ? 'no result' : `${Fixed(v)} ${units}`;
    panel.innerHTML = `<div>mesh: ${Escaped(found.mesh)}</div><div>face: ${face}</div>` +
      `<div>element: ${found.label}</div>` +
      `<div>value here: <span id="hover-here">${value(found.here)}</span></div>` +
      `<div>value at node ${found.node + 1}: <span id="hover-value">${value(found.value)}</span></div>`;
    return found;
  }

  /// Pins the value under canvas point (`x`, `y`); nothing when the point shows no part.
  PinAt(x, y) {
    const found = this.Pick(x, y);
    if (found) this.pins.Add(found);
    return found;
  }

  SavePng() {
    this.Render();
    SavePng(this.canvas, this.description, this.legend);
  }
}

function SetUpLimits(view) {
  // A thousand steps from the legend's minimum to its maximum; "thinner than" at the maximum and
  // "thicker than" at the minimum are off.
  const kSteps = 1000;
  const thinner = Element('threshold');
  const thicker = Element('thicker');
  for (const slider of [thinner, thicker]) {
    slider.min = 0;
    slider.max = kSteps;
    slider.step = 1;
  }
  thinner.value = kSteps;
  thicker.value = 0;
  const update = () => {
    const { legend } = view;
    const { units } = view.description;
    const value = (slider) => legend.min + (legend.max - legend.min) * (Number(slider.value) / kSteps);
    const thin = Number(thinner.value) >= kSteps ? null : value(thinner);
    const thick = Number(thicker.value) <= 0 ? null : value(thicker);
    Element('threshold-text').textContent = thin === null ? 'all values' : `${Fixed(thin)} ${units}`;
    Element('thicker-text').textContent = thick === null ? 'all values' : `${Fixed(thick)} ${units}`;
    view.SetLimits(thin, thick);
  };
  thinner.addEventListener('input', update);
  thicker.addEventListener('input', update);
  update();
  return update;
}

function SetUpPointer(view) {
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
  let pressed = null;
  view.canvas.addEventListener('pointerdown', (event) => {
    pressed = event.button === 0 ? [event.clientX, event.clientY] : null;
  });
  view.canvas.addEventListener('pointerup', (event) => {
    if (!pressed || Math.hypot(event.clientX - pressed[0], event.clientY - pressed[1]) > kClickSlop) return;
    pressed = null;
    const rect = view.canvas.getBoundingClientRect();
    view.PinAt(event.clientX - rect.left, event.clientY - rect.top);
  });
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
  const updateLimits = SetUpLimits(view);
  SetUpLegendEditor(description.legend, (legend) => {
    view.SetLegend(legend);
    updateLimits();
  });
  const unlit = Element('unlit');
  unlit.checked = false;
  unlit.addEventListener('change', () => view.SetUnlit(unlit.checked));
  const section = SetUpSection(view.section, () => view.UpdateSection());
  const inside = Element('section-inside');
  inside.checked = true;
  inside.addEventListener('change', () => view.SetSectionInside(inside.checked));
  Element('save').addEventListener('click', () => view.SavePng());
  Element('pins-clear').addEventListener('click', () => view.pins.Clear());
  SetUpPointer(view);
  document.addEventListener('keydown', (event) => {
    if (event.target instanceof HTMLInputElement && event.target.type !== 'checkbox' && event.target.type !== 'range') return;
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.key === 'c') view.pins.Clear();
    else if (event.key === 'f') section.flip();
  });
}

function Start() {
  performance.mark('start');
  const description = ReadDescription(document);
  document.title = description.title;
  document.querySelector('#title h1').textContent = description.title;
  document.querySelector('#title p').textContent = description.subtitle;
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
  // The measurements wait until the first frame has been drawn: the view is usable before them.
  requestAnimationFrame(() => setTimeout(() => {
    view.Analyse();
    performance.mark('analysed');
    view.analysed = true;
  }, 0));
}

try {
  Start();
} catch (error) {
  const panel = Element('error');
  panel.style.display = 'block';
  panel.textContent = `This view cannot be shown: ${error.message}`;
  throw error;
}
