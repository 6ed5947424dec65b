// The face list: the part's faces sorted by their thinnest value, each entry highlighting its face
// in the view when clicked.
import { Escaped, Fixed } from './legend.js';
import { IsNoResult, ValueOf } from './plot_data.js';

/// Calls `each(element, tag)` for every element of `mesh` with its face tag.
function ForEachFaceTag(mesh, each) {
  const runs = mesh.faceRuns;
  if (!runs || runs.length === 0) {
    for (let e = 0; e < mesh.elements; ++e) each(e, mesh.faceTag);
    return;
  }
  for (let r = 0; r < runs.length; r += 2) {
    const end = r + 2 < runs.length ? runs[r + 2] : mesh.elements;
    for (let e = runs[r]; e < end; ++e) each(e, runs[r + 1]);
  }
}

/// The faces of the face meshes with their thinnest element node value, thinnest first; faces
/// without any result come last with a value of null.
export function FacesByThinnest(description, meshes) {
  const thinnest = new Map();
  for (const mesh of meshes) {
    if (mesh.role !== 'face') continue;
    ForEachFaceTag(mesh, (e, tag) => {
      let best = thinnest.has(tag) ? thinnest.get(tag) : -Infinity;
      for (let k = 0; k < mesh.corners; ++k) {
        const p = mesh.bandPositions[e * mesh.corners + k];
        if (!IsNoResult(p) && p > best) best = p;
      }
      thinnest.set(tag, best);
    });
  }
  const faces = [...thinnest].map(([tag, p]) => ({
    tag, name: description.faces[String(tag)] ?? '', min: p === -Infinity ? null : ValueOf(description.legend, p),
  }));
  faces.sort((a, b) => (a.min === null) - (b.min === null) || a.min - b.min || a.tag - b.tag);
  return faces;
}

/// The elements of `mesh` on face `tag`.
export function ElementsOfFace(mesh, tag) {
  const elements = [];
  if (mesh.role !== 'face') return elements;
  ForEachFaceTag(mesh, (e, t) => {
    if (t === tag) elements.push(e);
  });
  return elements;
}

/// Fills the face list with `faces`; clicking an entry calls `highlight(tag)`, or
/// `highlight(null)` when it was the one highlighted.
export function SetUpFaceList(faces, units, highlight) {
  const list = document.getElementById('face-list');
  list.innerHTML = faces.map((f) =>
    `<li data-tag="${f.tag}"><button type="button">${Escaped(f.name)} (tag ${f.tag})</button> ` +
    `<span class="face-min">${f.min === null ? 'no result' : `${Fixed(f.min)} ${Escaped(units)}`}</span></li>`).join('');
  let current = null;
  for (const entry of list.querySelectorAll('li')) {
    entry.querySelector('button').addEventListener('click', () => {
      const tag = Number(entry.dataset.tag);
      current = current === tag ? null : tag;
      for (const e of list.querySelectorAll('li')) e.classList.toggle('highlighted', Number(e.dataset.tag) === current);
      highlight(current);
    });
  }
}
