// The legend: its limits, bands and band colours, the table beside the view with the area of the
// part in every band (the histogram, whose rows show one band alone when clicked), and the editor
// of its range and band count.

/// The most bands a legend has, as the program allows: beyond this neighbouring colours cannot be
/// told apart.
export const kMaxBands = 24;

export function Fixed(value) {
  return value.toFixed(3);
}

export function Escaped(text) {
  return String(text).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

export function BandWidth(legend) {
  return (legend.max - legend.min) / legend.bands;
}

/// Colours of `bands` bands evenly spaced along the path of `colours` (band 0 first), as the
/// program spaces other band counts along its palette: with as many bands as `colours` holds
/// they are `colours` themselves.
export function PathColours(colours, bands) {
  if (bands === colours.length || colours.length < 2) {
    return Array.from({ length: bands }, (_, b) => colours[Math.min(b, colours.length - 1)].slice());
  }
  const out = [];
  for (let b = 0; b < bands; ++b) {
    const at = (b * (colours.length - 1)) / (bands - 1);
    const low = Math.min(Math.floor(at), colours.length - 2);
    const t = at - low;
    out.push(colours[low].map((x, k) => Math.round(x + t * (colours[low + 1][k] - x))));
  }
  return out;
}

/// The legend the page draws with: `min` to `max` in `bands` bands (2 to kMaxBands, whole),
/// coloured along the path of the file's colours. Null when the limits are not finite or not in
/// order, so that the editor keeps the legend it has.
export function EditedLegend(fileLegend, min, max, bands) {
  const count = Math.round(bands);
  if (!Number.isFinite(min) || !Number.isFinite(max) || !(max > min)) return null;
  if (!Number.isFinite(count) || count < 2 || count > kMaxBands) return null;
  return {
    min, max, bands: count, colours: PathColours(fileLegend.colours, count), noResult: fileLegend.noResult,
  };
}

/// Lower and upper limit of band `b`; values beyond the legend take its end bands.
export function BandLimits(legend, b) {
  const width = BandWidth(legend);
  const upper = b === 0 ? legend.max : legend.max - b * width;
  const lower = b === legend.bands - 1 ? legend.min : legend.max - (b + 1) * width;
  return [lower, upper];
}

/// The label of band `b`: its limits, or for an end band that holds values beyond the legend (which
/// take its colour) the one limit the data does not pass, "and above" or "below".
export function BandLabel(description, legend, b) {
  const [lower, upper] = BandLimits(legend, b);
  if (b === 0 && description.values.max > legend.max) return `${Fixed(lower)} and above`;
  if (b === legend.bands - 1 && description.values.min < legend.min) return `below ${Fixed(upper)}`;
  return `${Fixed(lower)} – ${Fixed(upper)}`;
}

function Swatch([r, g, b]) {
  return `<td class="swatch" style="background:rgb(${r},${g},${b})"></td>`;
}

function AreaCells(area, largest, units) {
  if (area === undefined) return '<td class="bar"></td><td class="area"></td>';
  const width = largest > 0 ? (100 * area) / largest : 0;
  return `<td class="bar"><div style="width:${width.toFixed(1)}%"></div></td>` +
    `<td class="area" data-area="${area}">${area.toFixed(1)} ${units}²</td>`;
}

/// The legend's table: a row per band (data-band, thickest first) with its label, and with
/// `areas` (area per band, then the no-result area) a bar and the area; `solo` marks the band
/// shown alone.
export function LegendHtml(description, legend, areas, solo) {
  const units = Escaped(description.units);
  const shown = areas ? areas.filter((a, i) => i < legend.bands || description.hasNoResult) : [];
  const largest = Math.max(0, ...shown);
  const rows = [];
  for (let b = 0; b < legend.bands; ++b) {
    const label = BandLabel(description, legend, b);
    rows.push(`<tr data-band="${b}"${solo === b ? ' class="solo"' : ''}>${Swatch(legend.colours[b])}` +
              `<td>${label}</td>${AreaCells(areas ? areas[b] : undefined, largest, units)}</tr>`);
  }
  if (description.hasNoResult) {
    rows.push(`<tr data-band="none">${Swatch(legend.noResult)}<td>no result</td>` +
              `${AreaCells(areas ? areas[legend.bands] : undefined, largest, units)}</tr>`);
  }
  return `<h2>Thickness (${units})</h2><table>${rows.join('')}</table>` +
         `<div class="figures">min ${Fixed(description.values.min)} ${units}<br>` +
         `max ${Fixed(description.values.max)} ${units}</div>`;
}

/// Sets up the legend editor's fields (range and band count) to call `apply(legend)` with the
/// edited legend when one changes; a field that makes no legend is marked and changes nothing.
export function SetUpLegendEditor(fileLegend, apply) {
  const fields = ['legend-min', 'legend-max', 'legend-bands'].map((id) => document.getElementById(id));
  const [min, max, bands] = fields;
  const fill = (legend) => {
    min.value = String(Number(legend.min.toFixed(6)));
    max.value = String(Number(legend.max.toFixed(6)));
    bands.value = String(legend.bands);
  };
  fill(fileLegend);
  bands.min = '2';
  bands.max = String(kMaxBands);
  const change = () => {
    const legend = EditedLegend(fileLegend, Number(min.value), Number(max.value), Number(bands.value));
    for (const field of fields) field.classList.toggle('wrong', legend === null);
    if (legend) apply(legend);
  };
  for (const field of fields) field.addEventListener('change', change);
  document.getElementById('legend-reset').addEventListener('click', () => {
    fill(fileLegend);
    for (const field of fields) field.classList.remove('wrong');
    apply(fileLegend);
  });
}
