// Saving the view as a PNG: the canvas as drawn, in its pixels, with the title at the top left and
// the legend (band colours, limits and units) at the top right, as the program's pictures have.
import { BandLabel } from './legend.js';

const kFont = 'system-ui, sans-serif';

// The picture: a 2D canvas of the view's size with the view, the title and the legend drawn on it.
export function PictureCanvas(canvas, description, legend) {
  const picture = document.createElement('canvas');
  picture.width = canvas.width;
  picture.height = canvas.height;
  const context = picture.getContext('2d');
  context.drawImage(canvas, 0, 0);
  const scale = Math.max(1, Math.min(canvas.width / 1000, 3));
  const size = (px) => Math.round(px * scale);
  const box = (x, y, width, height) => {
    context.fillStyle = 'rgba(255,255,255,0.92)';
    context.fillRect(x, y, width, height);
    context.strokeStyle = '#ccc';
    context.strokeRect(x + 0.5, y + 0.5, width - 1, height - 1);
  };
  const margin = size(8);
  const pad = size(8);

  // The title and its line beneath.
  context.font = `bold ${size(16)}px ${kFont}`;
  const titleWidth = context.measureText(description.title).width;
  context.font = `${size(13)}px ${kFont}`;
  const subtitleWidth = Math.min(context.measureText(description.subtitle).width, canvas.width * 0.6);
  box(margin, margin, Math.ceil(Math.max(titleWidth, subtitleWidth)) + 2 * pad, size(46));
  context.fillStyle = '#222';
  context.textBaseline = 'top';
  context.font = `bold ${size(16)}px ${kFont}`;
  context.fillText(description.title, margin + pad, margin + pad);
  context.fillStyle = '#555';
  context.font = `${size(13)}px ${kFont}`;
  context.fillText(description.subtitle, margin + pad, margin + pad + size(20), canvas.width * 0.6);

  // The legend as the page labels it: a swatch and the label of every band, thickest first, and
  // "no result".
  const rows = [];
  for (let b = 0; b < legend.bands; ++b) rows.push({ colour: legend.colours[b], text: BandLabel(description, legend, b) });
  if (description.hasNoResult) rows.push({ colour: legend.noResult, text: 'no result' });
  const heading = `Thickness (${description.units})`;
  context.font = `${size(13)}px ${kFont}`;
  const textWidth = Math.max(context.measureText(heading).width, ...rows.map((r) => context.measureText(r.text).width));
  const row = size(17);
  const swatch = size(18);
  const width = Math.ceil(pad * 3 + swatch + textWidth);
  const height = pad * 2 + row * (rows.length + 1);
  const left = canvas.width - margin - width;
  box(left, margin, width, height);
  context.fillStyle = '#222';
  context.fillText(heading, left + pad, margin + pad);
  rows.forEach((r, i) => {
    const y = margin + pad + row * (i + 1);
    context.fillStyle = `rgb(${r.colour[0]},${r.colour[1]},${r.colour[2]})`;
    context.fillRect(left + pad, y, swatch, row - size(3));
    context.fillStyle = '#222';
    context.fillText(r.text, left + 2 * pad + swatch, y + size(1));
  });
  return picture;
}

/// Saves the picture of `canvas` with the title and the legend as thickness-view.png.
export function SavePng(canvas, description, legend) {
  PictureCanvas(canvas, description, legend).toBlob((blob) => {
    const link = document.createElement('a');
    link.download = 'thickness-view.png';
    link.href = URL.createObjectURL(blob);
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }, 'image/png');
}
