// The shaders of the view: the colour plot (bands from the interpolated value, the limits, the
// band shown alone, the light at the camera or none, the section and a highlight) and the picking
// of triangles by their number.
import { kMaxBands } from './legend.js';

export const kVertexShader = `
attribute float bandPosition;
varying float vBandPosition;
varying vec3 vViewPosition;
varying vec3 vWorldPosition;
void main() {
  vBandPosition = bandPosition;
  vec4 worldPosition = modelMatrix * vec4(position, 1.0);
  vWorldPosition = worldPosition.xyz;
  vec4 viewPosition = viewMatrix * worldPosition;
  vViewPosition = viewPosition.xyz;
  gl_Position = projectionMatrix * viewPosition;
}`;

const kSectionTest = `
uniform bool sectionOn;
uniform vec4 sectionPlane;
varying vec3 vWorldPosition;
bool Hidden() {
  return sectionOn && dot(sectionPlane.xyz, vWorldPosition) > sectionPlane.w;
}`;

// The attribute is the band position in the file's legend; the legend drawn (edited in the page)
// is reached by a scale and an offset. Band b holds the positions in (b, b + 1], so a value on a
// limit takes the thicker band, as the picture's clipping keeps it.
export const kFragmentShader = `
uniform vec3 bandColours[${kMaxBands}];
uniform int bandCount;
uniform float positionScale;
uniform float positionOffset;
uniform vec3 noResultColour;
uniform vec3 neutralColour;
uniform vec3 sectionColour;
uniform vec3 highlightColour;
uniform float highlight;
uniform bool limitsOn;
uniform float thinnerPosition;
uniform float thickerPosition;
uniform int soloBand;
uniform bool unlit;
uniform bool sectionInside;
uniform float ambient;
uniform float diffuse;
varying float vBandPosition;
varying vec3 vViewPosition;
${kSectionTest}
void main() {
  if (Hidden()) discard;
  // A wall the section cuts shows its inside flat, so that the cut reads as a cut.
  if (sectionOn && sectionInside && !gl_FrontFacing) {
    gl_FragColor = vec4(sectionColour, 1.0);
    return;
  }
  vec3 normal = normalize(cross(dFdx(vViewPosition), dFdy(vViewPosition)));
  float shade = unlit ? 1.0 : ambient + diffuse * abs(dot(normal, normalize(-vViewPosition)));
  vec3 colour;
  if (vBandPosition < -1e29) {
    colour = noResultColour;
  } else {
    float p = vBandPosition * positionScale + positionOffset;
    int band = clamp(int(ceil(p)) - 1, 0, bandCount - 1);
    bool marked = !limitsOn || p > thinnerPosition || p < thickerPosition;
    if (soloBand >= 0 && band != soloBand) marked = false;
    colour = marked ? bandColours[band] : neutralColour;
  }
  colour = mix(colour, highlightColour, highlight);
  gl_FragColor = vec4(colour * shade, 1.0);
}`;

// Picking: every triangle drawn in a colour that is its number (plus one) over all meshes.
export const kPickVertexShader = `
flat varying int vTriangle;
varying vec3 vWorldPosition;
void main() {
  vTriangle = gl_VertexID / 3;
  vec4 worldPosition = modelMatrix * vec4(position, 1.0);
  vWorldPosition = worldPosition.xyz;
  gl_Position = projectionMatrix * viewMatrix * worldPosition;
}`;
export const kPickFragmentShader = `
uniform int firstTriangle;
flat varying int vTriangle;
${kSectionTest}
void main() {
  if (Hidden()) discard;
  int id = firstTriangle + vTriangle + 1;
  gl_FragColor = vec4(float(id & 255), float((id >> 8) & 255), float((id >> 16) & 255),
                      float((id >> 24) & 255)) / 255.0;
}`;
