// Reading the plot's data out of the page: the description (a small JSON block) and the meshes'
// arrays (one base64 block of little-endian typed arrays, each starting on a multiple of 4 bytes).

/// Marks a value that is no result: a display value of zero or not a number. Stored in 32-bit
/// arrays it becomes the nearest float, so it is recognised by `IsNoResult`, never by equality.
export const NO_RESULT = -1e30;

/// Whether band position `position` is the no-result mark (as stored in any float array) or not
/// a number.
export function IsNoResult(position) {
  return !(position > -1e29);
}

export function ReadDescription(document) {
  return JSON.parse(document.getElementById('vorn-meta').textContent);
}

export function DecodeBase64(text) {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function View(buffer, block, Type, count) {
  return new Type(buffer, block.offset, count);
}

// The nodes' coordinates: 16-bit steps from the corner of the mesh's box, per axis.
function Positions(buffer, mesh) {
  const block = mesh.positions;
  if (block.type !== 'u16') throw new Error(`node coordinates of type ${block.type} are not known`);
  return View(buffer, block, Uint16Array, mesh.nodes * 3);
}

function Corners(buffer, mesh, cornerCount) {
  const Type = mesh.indices.type === 'u16' ? Uint16Array : Uint32Array;
  return View(buffer, mesh.indices, Type, cornerCount);
}

// Values per element node, as band positions: (legend max - value) / band width, so that band b
// holds the positions in (b, b + 1]. The 16-bit codes are steps of 1/steps of a band from band
// `first`; a code of 65535 is no result.
function BandPositions(buffer, mesh, cornerCount, legend) {
  const block = mesh.values;
  const out = new Float32Array(cornerCount);
  const width = (legend.max - legend.min) / legend.bands;
  if (block.type === 'f32') {
    const values = View(buffer, block, Float32Array, cornerCount);
    for (let i = 0; i < cornerCount; ++i) {
      const v = values[i];
      out[i] = Number.isNaN(v) || v === 0 ? NO_RESULT : (legend.max - v) / width;
    }
    return out;
  }
  const codes = View(buffer, block, Uint16Array, cornerCount);
  for (let i = 0; i < cornerCount; ++i)
    out[i] = codes[i] === 65535 ? NO_RESULT : codes[i] / block.steps + block.first;
  return out;
}

// Runs of (first element, value): consecutive labels, or one face tag over many elements.
function Runs(buffer, block) {
  if (!block) return null;
  return View(buffer, block, block.type === 'u32' ? Uint32Array : Int32Array, block.runs * 2);
}

/// The value of run list `runs` at element `element`: labels count up within a run when
/// `counting`, face tags stay the same.
export function RunValue(runs, element, counting) {
  let low = 0;
  let high = runs.length / 2 - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (runs[2 * middle] <= element) low = middle;
    else high = middle - 1;
  }
  return runs[2 * low + 1] + (counting ? element - runs[2 * low] : 0);
}

/// Every mesh of the plot with its nodes (as steps), its elements' corners and the band position at every
/// element node.
export function ReadMeshes(description, bytes) {
  const buffer = bytes.buffer;
  return description.meshes.map((mesh) => {
    const cornerCount = mesh.elements * mesh.corners;
    return {
      ...mesh,
      pointSteps: Positions(buffer, mesh),
      cornerNodes: Corners(buffer, mesh, cornerCount),
      bandPositions: BandPositions(buffer, mesh, cornerCount, description.legend),
      labelRuns: Runs(buffer, mesh.labels),
      faceRuns: Runs(buffer, mesh.faceTags),
    };
  });
}

/// Node `node` of `mesh` in the part's coordinates, as [x, y, z].
export function PointOf(mesh, node) {
  const { origin, step } = mesh.positions;
  const s = mesh.pointSteps;
  return [0, 1, 2].map((k) => origin[k] + s[3 * node + k] * step[k]);
}

/// The thickness of band position `position`, or null for no result.
export function ValueOf(legend, position) {
  if (IsNoResult(position)) return null;
  return legend.max - position * ((legend.max - legend.min) / legend.bands);
}
