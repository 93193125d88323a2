// Ray-traced scenes: a small ray tracer with analytic spheres, planes and
// vertical cylinders, distance-field objects (torus, blends, CSG) found by
// sphere tracing inside a bounding sphere, point lights with hard shadows,
// Phong highlights, mirror reflection and refraction. Each scene is rendered
// in full colour and reduced to its own 256-colour palette by median cut.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "tools/gen_pictures/gfx.h"
#include "tools/gen_pictures/pictures.h"

namespace wz::pic {
namespace {

constexpr int kW = 640, kH = 480;
// Trace starts its secondary rays 4 * kEps = 0.004 off the surface, so that rounding does not make
// a ray hit the very point it left.
constexpr float kEps = 1e-3f;

struct Material {
  Vec3 colour{0.8f, 0.8f, 0.8f};
  float diffuse = 0.9f, ambient = 0.12f, specular = 0.4f, shininess = 40;
  // reflect and transmit weight the colours brought back by the mirrored and refracted rays, which
  // Trace adds on top of the local shading. ior matters only when transmit is above 0.
  float reflect = 0, transmit = 0, ior = 1.5f;
  // Optional surface pattern: colour at the hit point and its normal.
  std::function<Vec3(Vec3, Vec3)> pattern;
};

struct Hit {
  // Doubles as the search limit: an object reports only hits nearer than this and then lowers it,
  // so a caller can preset a shorter range, as Shadow does.
  float t = 1e30f;
  Vec3 p, n;
  // Borrowed from the object that was hit, so it is valid only while that object lives.
  const Material* m = nullptr;
};

struct Object {
  Material m;
  // Scene deletes its objects through pointers to this base, which needs a virtual destructor.
  virtual ~Object() = default;
  // Nearest hit with t in (kEps, best.t); updates best.
  virtual bool Intersect(Vec3 o, Vec3 d, Hit& best) const = 0;
};

// Where the ray o + d t (d of unit length) enters and leaves the sphere
// around c of radius r: false when it misses it.
bool SphereSpan(Vec3 o, Vec3 d, Vec3 c, float r, float& enter, float& leave) {
  // Solves the quadratic in t with its leading coefficient taken as 1, hence the unit-length d.
  // For o = (0, 0, 5), d = (0, 0, -1), c at the origin and r = 1: b = -5, cc = 24, disc = 1, so
  // enter = 4 and leave = 6.
  const Vec3 oc = o - c;
  const float b = Dot(oc, d), cc = Dot(oc, oc) - r * r;
  const float disc = b * b - cc;
  if (disc < 0) return false;
  const float s = std::sqrt(disc);
  enter = -b - s;
  leave = -b + s;
  return true;
}

struct Sphere : Object {
  Vec3 c;
  float r;
  Sphere(Vec3 centre, float radius, Material mat) : c(centre), r(radius) { m = std::move(mat); }
  bool Intersect(Vec3 o, Vec3 d, Hit& best) const override {
    float t, leave;
    if (!SphereSpan(o, d, c, r, t, leave)) return false;
    // An entry point behind the origin means the ray starts inside, as a refracted ray does, so
    // the exit point is the hit.
    if (t < kEps) t = leave;
    if (t < kEps || t >= best.t) return false;
    best.t = t;
    best.p = o + d * t;
    // Points outwards even for a hit from within; Trace relies on that to tell that a ray is
    // leaving the glass.
    best.n = (best.p - c) * (1.0f / r);
    best.m = &m;
    return true;
  }
};

struct Plane : Object {
  Vec3 n;
  // The sign follows the normal: with normal (0, -1, 0), k = -7 is the ceiling at y = 7.
  float k;  // dot(p, n) = k
  Plane(Vec3 normal, float offset, Material mat) : n(Normalize(normal)), k(offset) { m = std::move(mat); }
  bool Intersect(Vec3 o, Vec3 d, Hit& best) const override {
    const float dn = Dot(d, n);
    // A ray almost parallel to the plane would divide by nearly zero below.
    if (std::fabs(dn) < 1e-7f) return false;
    const float t = (k - Dot(o, n)) / dn;
    if (t < kEps || t >= best.t) return false;
    best.t = t;
    best.p = o + d * t;
    // The normal is turned to face the ray, so both sides shade alike and Trace never takes a
    // plane hit for one from inside.
    best.n = dn < 0 ? n : -n;
    best.m = &m;
    return true;
  }
};

// Vertical cylinder from y0 to y1 (open ends: the caps are left to planes).
struct Cylinder : Object {
  float cx, cz, r, y0, y1;
  Cylinder(float x, float z, float radius, float bottom, float top, Material mat)
      : cx(x), cz(z), r(radius), y0(bottom), y1(top) {
    m = std::move(mat);
  }
  bool Intersect(Vec3 o, Vec3 d, Hit& best) const override {
    const float ox = o.x - cx, oz = o.z - cz;
    const float a = d.x * d.x + d.z * d.z;
    // A vertical ray has no horizontal motion to solve for, and it could only run along the wall.
    if (a < 1e-9f) return false;
    const float b = ox * d.x + oz * d.z, c = ox * ox + oz * oz - r * r;
    const float disc = b * b - a * c;
    if (disc < 0) return false;
    const float s = std::sqrt(disc);
    // Since a > 0 the nearer root comes first. If that point lies above or below the wall, the far
    // root may still hit the inner side, seen through an open end.
    for (float t : {(-b - s) / a, (-b + s) / a}) {
      if (t < kEps || t >= best.t) continue;
      const Vec3 p = o + d * t;
      if (p.y < y0 || p.y > y1) continue;
      best.t = t;
      best.p = p;
      best.n = Normalize({p.x - cx, 0, p.z - cz});
      // Faces the ray, so the inner wall is lit like the outer one.
      if (Dot(best.n, d) > 0) best.n = -best.n;
      best.m = &m;
      return true;
    }
    return false;
  }
};

// A distance-field object inside a bounding sphere, found by sphere tracing.
struct Field : Object {
  std::function<float(Vec3)> sdf;
  Vec3 c;
  float r;
  Field(std::function<float(Vec3)> f, Vec3 centre, float radius, Material mat)
      : sdf(std::move(f)), c(centre), r(radius) {
    m = std::move(mat);
  }
  bool Intersect(Vec3 o, Vec3 d, Hit& best) const override {
    float enter, leave;
    if (!SphereSpan(o, d, c, r, enter, leave)) return false;
    // enter is negative when the ray starts within the bounding sphere; the march then begins at
    // the origin itself.
    float t = std::max(enter, 0.0f);
    // Marching past an already found nearer hit would be wasted work.
    const float tEnd = std::min(leave, best.t);
    // Leaving the surface we started on (a shadow or reflection ray).
    if (sdf(o + d * t) < 0.01f && t == 0.0f) t = 0.05f;
    // Each step advances by the distance to the surface, which the ray cannot cross sooner. The
    // cap of 160 ends rays that creep along a grazing surface; they count as misses.
    for (int i = 0; i < 160 && t < tEnd; ++i) {
      const Vec3 p = o + d * t;
      const float dist = sdf(p);
      // The tolerance grows with distance, from 0.002 at the start to 0.004 at t = 10, so far hits
      // need fewer steps.
      if (dist < 2e-3f * (1 + t * 0.1f)) {
        if (t < kEps) return false;
        best.t = t;
        best.p = p;
        const float e = 1e-3f;
        // The field grows fastest straight away from the surface, so central differences along the
        // three axes give the outward normal. This costs six more sdf calls, made only on a hit.
        best.n = Normalize({sdf(p + Vec3{e, 0, 0}) - sdf(p - Vec3{e, 0, 0}),
                            sdf(p + Vec3{0, e, 0}) - sdf(p - Vec3{0, e, 0}),
                            sdf(p + Vec3{0, 0, e}) - sdf(p - Vec3{0, 0, e})});
        best.m = &m;
        return true;
      }
      // Stepping only 90% of the distance leaves a margin for fields that are not exact distances,
      // such as blends.
      t += dist * 0.9f;
    }
    return false;
  }
};

struct Light {
  Vec3 p;
  Vec3 colour;
};

struct Scene {
  // Held by pointer so that an object stays put when the vector grows: Add returns a reference to
  // it and Hit keeps the address of its material.
  std::vector<std::unique_ptr<Object>> objects;
  std::vector<Light> lights;
  std::function<Vec3(Vec3)> sky;  // colour seen along a direction that hits nothing
  float fogDistance = 0;          // 0: no fog; else blend to fogColour with distance
  Vec3 fogColour;
  int maxDepth = 5;

  template <class T, class... A>
  T& Add(A&&... a) {
    objects.push_back(std::make_unique<T>(std::forward<A>(a)...));
    return static_cast<T&>(*objects.back());
  }

  // h must come in with t set to the search limit. Each object sees the limit left by those before
  // it, so the order of the objects does not decide which hit is nearest.
  bool Nearest(Vec3 o, Vec3 d, Hit& h) const {
    bool any = false;
    // |= does not short-circuit, so the remaining objects are still tested after a first hit.
    for (const auto& ob : objects) any |= ob->Intersect(o, d, h);
    return any;
  }

  // Returns the share of light that arrives: 1 when unobstructed, 0 behind an opaque object. Each
  // object in the way counts once, so a glass ball with transmit 0.95 lets 0.95 * 0.8 = 0.76
  // through. Light is not bent on its way.
  float Shadow(Vec3 p, Vec3 toLight, float dist) const {
    Hit h;
    // Limits the search to the stretch before the light; objects beyond it cast no shadow here.
    h.t = dist;
    float light = 1;
    for (const auto& ob : objects) {
      // A fresh copy for each object, since a hit shortens t and would hide blockers farther
      // along.
      Hit hh = h;
      if (ob->Intersect(p, toLight, hh)) light *= ob->m.transmit * 0.8f;
      if (light < 0.01f) return 0;
    }
    return light;
  }

  // d must be of unit length. Adds up ambient light, each visible light, the refracted ray and the
  // mirrored ray, calling itself for the last two with depth + 1. At maxDepth only the local
  // shading is left, which ends the recursion.
  Vec3 Trace(Vec3 o, Vec3 d, int depth) const {
    Hit h;
    if (!Nearest(o, d, h)) return sky(d);
    const Material& m = *h.m;
    Vec3 n = h.n;
    // Only a normal left pointing outwards can agree with the ray's direction, so this marks a ray
    // leaving a sphere or a field. From here on n faces the viewer.
    const bool inside = Dot(n, d) > 0;
    if (inside) n = -n;
    const Vec3 base = m.pattern ? m.pattern(h.p, n) : m.colour;
    Vec3 col = base * m.ambient;
    for (const Light& l : lights) {
      Vec3 tl = l.p - h.p;
      const float dist = Length(tl);
      tl = tl * (1.0f / dist);
      const float lambert = Dot(n, tl);
      // The light is behind the surface; skipping it here also saves the shadow search.
      if (lambert <= 0) continue;
      const float vis = Shadow(h.p + n * kEps * 4, tl, dist);
      if (vis <= 0) continue;
      col += base * l.colour * (m.diffuse * lambert * vis);
      const float spec = Dot(Reflect(-tl, n), -d);
      // The highlight takes the light's colour and not the surface's, which makes it look like
      // gloss.
      if (spec > 0) col += l.colour * (m.specular * std::pow(spec, m.shininess) * vis);
    }
    if (depth < maxDepth) {
      float reflect = m.reflect;
      if (m.transmit > 0) {
        // Ratio of the index on the ray's side to the one beyond: 1 / 1.5 going into glass, 1.5
        // coming out.
        const float eta = inside ? m.ior : 1.0f / m.ior;
        const float cosi = -Dot(d, n);
        // Squared cosine of the refracted angle by Snell's law. Below 0 there is no refracted ray:
        // leaving glass of index 1.5, that happens from about 42 degrees off the normal.
        const float k = 1 - eta * eta * (1 - cosi * cosi);
        const float r0 = (1 - m.ior) / (1 + m.ior);
        // Schlick's approximation of the mirrored share: r0 * r0 = 0.04 for index 1.5 seen
        // head-on, rising to 1 at a grazing angle.
        const float fresnel = r0 * r0 + (1 - r0 * r0) * std::pow(1 - cosi, 5.0f);
        if (k >= 0) {
          const Vec3 td = Normalize(d * eta + n * (eta * cosi - std::sqrt(k)));
          // Starts on the far side of the surface, against n, where the mirrored ray below starts
          // on the near side.
          col += Trace(h.p - n * kEps * 4, td, depth + 1) * (m.transmit * (1 - fresnel));
          reflect += fresnel;
        } else {
          // Total internal reflection: the share meant for the refracted ray goes to the mirrored
          // one instead.
          reflect += m.transmit;
        }
      }
      if (reflect > 0) {
        const Vec3 rd = Reflect(d, n);
        col += Trace(h.p + n * kEps * 4, rd, depth + 1) * reflect;
      }
    }
    // Comes last so that reflections are veiled too. With fogDistance 40, a hit 40 away is 63%
    // fog. Rays that reach the sky have returned earlier and get none.
    if (fogDistance > 0) col = Mix(col, fogColour, 1 - std::exp(-h.t / fogDistance));
    return col;
  }
};

struct Camera {
  Vec3 pos, fwd, right, up;
  float half;
  Camera(Vec3 from, Vec3 at, float fovDeg) : pos(from) {
    fwd = Normalize(at - from);
    // The view must not be straight up or down: the cross product with the vertical would vanish.
    right = Normalize(Cross(fwd, {0, 1, 0}));
    up = Cross(right, fwd);
    // Half the opening angle in radians, so fovDeg spans the picture's width.
    half = std::tan(fovDeg * 3.14159265f / 360.0f);
  }
  Vec3 Ray(float x, float y, int w, int h) const {
    const float sx = (2 * (x + 0.5f) / w - 1) * half;
    // The minus sign is there because rows count downwards. Scaling by h / w, here 0.75, keeps the
    // pixels square.
    const float sy = (1 - 2 * (y + 0.5f) / h) * half * h / w;
    return Normalize(fwd + right * sx + up * sy);
  }
};

// Renders with `samples` x `samples` rays per pixel and quantises.
IndexedPicture Render(const Scene& s, const Camera& cam, int samples, float dither, int levels) {
  RgbCanvas img(kW, kH);
  RenderRows(img, [&](int x, int y) {
    Vec3 sum;
    for (int j = 0; j < samples; ++j)
      for (int i = 0; i < samples; ++i)
        sum += s.Trace(cam.pos, cam.Ray(x + (i + 0.5f) / samples - 0.5f, y + (j + 0.5f) / samples - 0.5f, kW, kH), 0);
    return sum * (1.0f / (samples * samples));
  });
  return Quantise(img, 256, dither, levels);
}

Material Matte(Vec3 c) {
  Material m;
  m.colour = c;
  return m;
}
Material Shiny(Vec3 c, float reflect) {
  Material m;
  m.colour = c;
  m.reflect = reflect;
  m.specular = 0.8f;
  m.shininess = 80;
  // A stronger mirror shows less of its own colour: reflect 0.7 gives 0.8 * 0.65 = 0.52.
  m.diffuse = 0.8f * (1 - reflect * 0.5f);
  return m;
}
Material Checker(Vec3 a, Vec3 b, float size, float reflect = 0) {
  Material m;
  m.reflect = reflect;
  m.specular = 0.2f;
  m.pattern = [a, b, size](Vec3 p, Vec3) {
    // floor keeps the squares even across zero: with size 1, x = -0.3 falls in square -1, where a
    // plain cast would give 0 and make a double-width square.
    const int ix = static_cast<int>(std::floor(p.x / size)), iz = static_cast<int>(std::floor(p.z / size));
    return ((ix + iz) & 1) ? a : b;
  };
  return m;
}

std::function<Vec3(Vec3)> SkyGradient(Vec3 horizon, Vec3 zenith, Vec3 ground) {
  return [=](Vec3 d) {
    // Must come before the pow, which gives NaN for a negative base.
    if (d.y < 0) return ground;
    return Mix(horizon, zenith, std::pow(d.y, 0.6f));
  };
}

// b holds half the side lengths. Outside, the first term is the distance to the nearest face, edge
// or corner; inside it is 0 and the second is minus the depth. For a unit b, (3, 0, 0) gives 2 and
// the centre gives -1.
float SdBox(Vec3 p, Vec3 b) {
  const Vec3 q{std::fabs(p.x) - b.x, std::fabs(p.y) - b.y, std::fabs(p.z) - b.z};
  const Vec3 qq{std::max(q.x, 0.0f), std::max(q.y, 0.0f), std::max(q.z, 0.0f)};
  return Length(qq) + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f);
}
// The ring lies flat in the xz plane around the y axis; major runs to the middle of the tube.
float SdTorus(Vec3 p, float major, float minor) {
  const float q = std::sqrt(p.x * p.x + p.z * p.z) - major;
  return std::sqrt(q * q + p.y * p.y) - minor;
}
float SdCapsule(Vec3 p, Vec3 a, Vec3 b, float r) {
  const Vec3 pa = p - a, ba = b - a;
  // Position of the nearest point along the segment, clamped to its ends; a and b must differ.
  const float h = Clamp01(Dot(pa, ba) / Dot(ba, ba));
  return Length(pa - ba * h) - r;
}
// Plain minimum once the two differ by k or more; closer together the result dips below both,
// which fuses the shapes. At a == b the dip is k / 4, or 0.15 for k = 0.6.
float SmoothMin(float a, float b, float k) {
  const float h = Clamp01(0.5f + 0.5f * (b - a) / k);
  return b + (a - b) * h - k * h * (1 - h);
}
// Rotations keep lengths, so a field evaluated at a turned point is still a true distance.
Vec3 RotY(Vec3 p, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
}
Vec3 RotX(Vec3 p, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
}

}  // namespace

IndexedPicture SpheresOnChecker() {
  Scene s;
  s.sky = SkyGradient(Hex(0xc8e0ffu), Hex(0x2050b0u), Hex(0x000000u));
  s.Add<Plane>(Vec3{0, 1, 0}, 0.0f, Checker(Hex(0xc01818u), Hex(0xf0f0e8u), 1.0f, 0.15f));
  // Each ball rests on the floor at y = 0 because its centre's height equals its radius.
  s.Add<Sphere>(Vec3{0, 1.2f, 0}, 1.2f, Shiny(Hex(0xd0d4e0u), 0.7f));
  s.Add<Sphere>(Vec3{-2.6f, 0.7f, 0.8f}, 0.7f, Shiny(Hex(0x20a040u), 0.25f));
  s.Add<Sphere>(Vec3{2.4f, 0.9f, -0.6f}, 0.9f, Shiny(Hex(0xf0c020u), 0.3f));
  s.Add<Sphere>(Vec3{1.3f, 0.45f, 1.9f}, 0.45f, Shiny(Hex(0x2060f0u), 0.3f));
  s.Add<Sphere>(Vec3{-1.1f, 0.5f, 2.2f}, 0.5f, Shiny(Hex(0xe050c0u), 0.3f));
  s.Add<Sphere>(Vec3{-1.5f, 1.0f, -2.8f}, 1.0f, Shiny(Hex(0xff7020u), 0.2f));
  s.lights = {{{-6, 9, 6}, {0.85f, 0.85f, 0.8f}}, {{7, 6, 4}, {0.35f, 0.35f, 0.45f}}};
  return Render(s, Camera({0.5f, 2.6f, 7.5f}, {0, 0.8f, 0}, 55), 1, 0, 0);
}

IndexedPicture GlassBall() {
  Scene s;
  s.sky = SkyGradient(Hex(0xfff0d8u), Hex(0x6090d0u), Hex(0x000000u));
  s.Add<Plane>(Vec3{0, 1, 0}, 0.0f, Checker(Hex(0x182060u), Hex(0xe8e0c8u), 0.8f));
  Material glass;
  glass.colour = Hex(0xffffffu);
  glass.diffuse = 0.05f;
  glass.ambient = 0.0f;
  glass.specular = 1.0f;
  glass.shininess = 200;
  glass.transmit = 0.95f;
  glass.ior = 1.5f;
  s.Add<Sphere>(Vec3{0, 1.5f, 0}, 1.5f, glass);
  s.Add<Sphere>(Vec3{-2.2f, 0.6f, -3.0f}, 0.6f, Shiny(Hex(0xe02020u), 0.2f));
  s.Add<Sphere>(Vec3{2.0f, 0.8f, -3.5f}, 0.8f, Shiny(Hex(0x20c060u), 0.2f));
  s.Add<Sphere>(Vec3{0.4f, 0.5f, -5.0f}, 0.5f, Shiny(Hex(0xf0b020u), 0.2f));
  s.lights = {{{-5, 10, 5}, {0.9f, 0.88f, 0.8f}}, {{6, 5, 6}, {0.3f, 0.3f, 0.35f}}};
  // Passing through the ball takes one level to enter and one to leave, and each inner reflection
  // takes another.
  s.maxDepth = 7;
  return Render(s, Camera({0, 2.4f, 6.5f}, {0, 1.2f, 0}, 50), 1, 0, 0);
}

IndexedPicture ChromeTorus() {
  Scene s;
  s.sky = [](Vec3 d) {
    // Clamped because pow and the stripe need t >= 0; directions below the horizon get the horizon
    // colour.
    const float t = std::max(d.y, 0.0f);
    // A dusk sky with a bright horizon stripe: something for the chrome to reflect.
    return Mix(Hex(0xffb060u), Hex(0x101848u), std::pow(t, 0.45f)) + Hex(0xffe0a0u) * (0.6f * std::exp(-t * 40));
  };
  s.Add<Plane>(Vec3{0, 1, 0}, 0.0f, Checker(Hex(0x101010u), Hex(0x4060a0u), 1.2f, 0.3f));
  Material chrome = Shiny(Hex(0xe8ecf4u), 0.85f);
  chrome.shininess = 120;
  // The tube reaches 1.4 + 0.5 = 1.9 from the centre, just within the bounding radius of 2.
  s.Add<Field>([](Vec3 p) { return SdTorus(RotX(RotY(p - Vec3{0, 1.7f, 0}, 0.5f), 1.0f), 1.4f, 0.5f); },
               Vec3{0, 1.7f, 0}, 2.0f, chrome);
  s.Add<Sphere>(Vec3{-3.0f, 0.6f, 1.2f}, 0.6f, Shiny(Hex(0xff4020u), 0.2f));
  s.Add<Sphere>(Vec3{3.0f, 0.6f, 0.8f}, 0.6f, Shiny(Hex(0x30e0a0u), 0.2f));
  s.lights = {{{-5, 8, 6}, {0.9f, 0.85f, 0.8f}}, {{6, 4, -3}, {0.4f, 0.3f, 0.3f}}};
  return Render(s, Camera({0, 3.0f, 7.0f}, {0, 1.4f, 0}, 50), 1, 0, 0);
}

IndexedPicture BilliardTable() {
  Scene s;
  s.sky = [](Vec3) { return Hex(0x050403u); };
  // Cloth lit by the lamp above: a pool of light fading to the edges.
  Material cloth;
  cloth.specular = 0.02f;
  cloth.pattern = [](Vec3 p, Vec3) {
    const float d = std::sqrt(p.x * p.x + p.z * p.z);
    return Hex(0x0e7a34u) * (1.0f - 0.55f * Smooth(2.0f, 7.5f, d));
  };
  s.Add<Plane>(Vec3{0, 1, 0}, 0.0f, cloth);
  Material wood = Matte(Hex(0x5a2810u));
  wood.specular = 0.5f;
  wood.pattern = [](Vec3 p, Vec3) {
    const float g = 0.75f + 0.25f * std::sin((p.x + p.z) * 9.0f + std::sin(p.y * 3.0f) * 2.0f);
    return Hex(0x6a3014u) * g;
  };
  // Taking 0.08 off the box distance rounds the edges and grows the rail by that much. Its
  // farthest corner is about 8.1 from the centre, inside the 8.2 bound.
  s.Add<Field>([](Vec3 p) { return SdBox(p - Vec3{0, 0.25f, -5.6f}, {8.0f, 0.35f, 0.45f}) - 0.08f; },
               Vec3{0, 0.25f, -5.6f}, 8.2f, wood);
  s.Add<Field>([](Vec3 p) { return SdBox(p - Vec3{-6.6f, 0.25f, 0}, {0.45f, 0.35f, 6.0f}) - 0.08f; },
               Vec3{-6.6f, 0.25f, 0}, 6.3f, wood);
  s.Add<Field>([](Vec3 p) { return SdBox(p - Vec3{6.6f, 0.25f, 0}, {0.45f, 0.35f, 6.0f}) - 0.08f; },
               Vec3{6.6f, 0.25f, 0}, 6.3f, wood);
  // Rack of balls: solid colours with a white number spot facing the camera.
  const uint32_t colours[] = {0xf0c010u, 0x1040c0u, 0xd01818u, 0x602080u, 0xf06010u,
                              0x107030u, 0x801010u, 0x101010u, 0xf0c010u, 0x1040c0u};
  const float r = 0.5f;
  int k = 0;
  for (int row = 0; row < 4; ++row)
    for (int i = 0; i <= row; ++i) {
      // Centres are 1.02 apart for balls 1 wide, both within a row and between rows: the half-step
      // 0.51 and the depth 0.885 give about 1.02 again.
      const Vec3 c{(i - row * 0.5f) * 1.02f, r, -1.5f - row * 0.885f};
      // Rows of 1, 2, 3 and 4 balls use up exactly the ten colours; another row needs more
      // entries.
      Material m = Shiny(Hex(colours[k++]), 0.12f);
      m.shininess = 90;
      const Vec3 col = m.colour;
      m.pattern = [c, col](Vec3, Vec3 n) {
        // Repeats the camera position passed to Render below; change both together or the spots
        // turn away. The limit 0.92 makes a spot about 23 degrees in radius.
        const Vec3 toCam = Normalize(Vec3{0, 3.0f, 4.5f} - c);
        return Dot(n, toCam) > 0.92f ? Hex(0xf4f0e0u) : col;
      };
      s.Add<Sphere>(c, r, m);
    }
  Material cue = Shiny(Hex(0xf4f0e4u), 0.1f);
  cue.shininess = 90;
  s.Add<Sphere>(Vec3{0.9f, r, 2.6f}, r, cue);
  s.lights = {{{0, 7, 0}, {1.0f, 0.95f, 0.8f}}, {{-3, 5, 6}, {0.2f, 0.2f, 0.2f}}};
  return Render(s, Camera({0, 3.0f, 4.5f}, {0, 0, -1.6f}, 55), 1, 0, 0);
}

IndexedPicture HallOfColumns() {
  Scene s;
  s.sky = [](Vec3) { return Hex(0xfff4dcu); };
  s.fogDistance = 40;
  s.fogColour = Hex(0xe8d8b8u);
  Material floor = Checker(Hex(0x2a2420u), Hex(0xe6dccau), 1.5f, 0.25f);
  s.Add<Plane>(Vec3{0, 1, 0}, 0.0f, floor);
  Material ceiling = Matte(Hex(0x9a8a70u));
  // The ceiling at y = 7 matches the top of the columns and closes their open ends.
  s.Add<Plane>(Vec3{0, -1, 0}, -7.0f, ceiling);
  Material stone = Matte(Hex(0xd8ccb4u));
  stone.specular = 0.15f;
  stone.pattern = [](Vec3, Vec3 n) {
    // Fluting: the column's shade varies around its circumference.
    const float a = std::atan2(n.z, n.x);
    // The absolute value doubles the ten waves to 20 flutes around the column, with shades from
    // 0.8 to 1.
    return Hex(0xd8ccb4u) * (0.8f + 0.2f * std::fabs(std::sin(a * 10)));
  };
  for (int i = 0; i < 9; ++i) {
    const float z = 2.0f - i * 4.0f;
    s.Add<Cylinder>(-3.5f, z, 0.55f, 0.0f, 7.0f, stone);
    s.Add<Cylinder>(3.5f, z, 0.55f, 0.0f, 7.0f, stone);
  }
  // Light from the far end of the hall and a lamp near the viewer.
  s.lights = {{{0, 5.5f, -36}, {0.9f, 0.75f, 0.5f}}, {{0, 6, 6}, {0.5f, 0.5f, 0.5f}}};
  s.maxDepth = 2;
  return Render(s, Camera({0.8f, 2.2f, 7.0f}, {0, 2.4f, -10.0f}, 60), 1, 0, 0);
}

IndexedPicture Metaballs() {
  Scene s;
  s.sky = [](Vec3 d) { return Mix(Hex(0x301040u), Hex(0x050010u), Clamp01(d.y * 0.5f + 0.5f)); };
  const Vec3 balls[] = {{-1.2f, 0.2f, 0}, {1.0f, 0.6f, 0.3f}, {0.1f, -0.9f, 0.2f},
                        {0.4f, 1.3f, -0.6f}, {-0.5f, 0.9f, 0.9f}, {1.4f, -0.6f, -0.4f}};
  const float radii[] = {0.9f, 0.8f, 0.75f, 0.55f, 0.5f, 0.6f};
  Material m;
  m.specular = 0.9f;
  m.shininess = 60;
  m.reflect = 0.25f;
  m.pattern = [](Vec3, Vec3 n) {
    // Colour by the normal: a soft rainbow sheen over the blobs.
    return Vec3{0.55f + 0.45f * n.x, 0.35f + 0.35f * n.y, 0.6f + 0.4f * n.z};
  };
  s.Add<Field>(
      [balls, radii](Vec3 p) {
        float d = 1e9f;
        // The huge starting distance leaves the first ball unblended.
        for (int i = 0; i < 6; ++i) d = SmoothMin(d, Length(p - balls[i]) - radii[i], 0.6f);
        return d;
      },
      Vec3{0, 0.2f, 0}, 3.0f, m);
  s.lights = {{{-4, 5, 6}, {0.9f, 0.9f, 0.9f}}, {{5, -2, 4}, {0.3f, 0.2f, 0.5f}}};
  s.maxDepth = 2;
  return Render(s, Camera({0, 0.3f, 6.0f}, {0, 0.2f, 0}, 45), 1, 0, 0);
}

IndexedPicture HallOfMirrors() {
  Scene s;
  s.sky = [](Vec3) { return Hex(0x101018u); };
  s.Add<Plane>(Vec3{0, 1, 0}, 0.0f, Checker(Hex(0x202020u), Hex(0xd0c8b0u), 1.0f));
  s.Add<Plane>(Vec3{0, -1, 0}, -4.0f, Matte(Hex(0x584050u)));
  // Three mirrors, left, right and ahead, slightly tinted so that every
  // further reflection is a little darker and greener.
  Material mirror = Shiny(Hex(0x90a8a0u), 0.88f);
  mirror.diffuse = 0.05f;
  mirror.specular = 0.0f;
  s.Add<Plane>(Vec3{1, 0, 0}, -3.0f, mirror);
  s.Add<Plane>(Vec3{-1, 0, 0}, -3.0f, mirror);
  s.Add<Plane>(Vec3{0, 0, 1}, -5.0f, mirror);
  s.Add<Plane>(Vec3{0, 0, -1}, -8.0f, Matte(Hex(0x402838u)));
  s.Add<Sphere>(Vec3{-0.6f, 0.9f, -1.0f}, 0.9f, Shiny(Hex(0xe02828u), 0.3f));
  s.Add<Sphere>(Vec3{1.2f, 0.5f, 0.6f}, 0.5f, Shiny(Hex(0xf0c030u), 0.3f));
  s.Add<Sphere>(Vec3{-1.8f, 0.35f, 1.4f}, 0.35f, Shiny(Hex(0x30c070u), 0.3f));
  s.Add<Cylinder>(1.2f, -2.6f, 0.3f, 0.0f, 2.2f, Shiny(Hex(0x3070e0u), 0.2f));
  s.Add<Sphere>(Vec3{1.2f, 2.5f, -2.6f}, 0.3f, Shiny(Hex(0x3070e0u), 0.4f));
  s.lights = {{{0, 3.6f, 3}, {0.9f, 0.85f, 0.8f}}};
  // Each bounce keeps 0.88 of the light, so about 17% is left after 14; a lower limit would cut
  // the row of reflections off while it is still bright.
  s.maxDepth = 14;
  return Render(s, Camera({-1.2f, 1.7f, 6.5f}, {0.4f, 1.1f, -3.0f}, 62), 1, 0, 0);
}

IndexedPicture HoledCube() {
  Scene s;
  s.sky = SkyGradient(Hex(0xe0e4e8u), Hex(0x708090u), Hex(0x000000u));
  s.Add<Plane>(Vec3{0, 1, 0}, 0.0f, Checker(Hex(0x606870u), Hex(0x9098a0u), 1.0f, 0.1f));
  Material m = Shiny(Hex(0xe07820u), 0.15f);
  s.Add<Field>(
      [](Vec3 p) {
        const Vec3 q = RotX(RotY(p - Vec3{0, 1.6f, 0}, 0.6f), 0.35f);
        const float box = SdBox(q, {1.0f, 1.0f, 1.0f}) - 0.06f;
        const float cx = std::sqrt(q.y * q.y + q.z * q.z) - 0.55f;
        const float cy = std::sqrt(q.x * q.x + q.z * q.z) - 0.55f;
        const float cz = std::sqrt(q.x * q.x + q.y * q.y) - 0.55f;
        const float ball = Length(q) - 1.32f;
        // max intersects and max with a negated field subtracts: the ball trims the cube's
        // corners, then three holes of radius 0.55 are drilled along the axes. At the centre the
        // holes give +0.55, so that point is empty.
        return std::max(std::max(box, ball), -std::min(cx, std::min(cy, cz)));
      },
      Vec3{0, 1.6f, 0}, 1.9f, m);
  s.lights = {{{-5, 8, 5}, {0.9f, 0.9f, 0.85f}}, {{5, 3, 5}, {0.35f, 0.35f, 0.45f}}};
  return Render(s, Camera({0, 3.2f, 6.0f}, {0, 1.4f, 0}, 45), 1, 0, 0);
}

IndexedPicture SpaceStation() {
  Scene s;
  s.sky = [](Vec3 d) {
    // Stars: sparse bright points on black, by direction.
    const int ix = static_cast<int>(std::floor(d.x * 300)), iy = static_cast<int>(std::floor(d.y * 300)),
              iz = static_cast<int>(std::floor(d.z * 300));
    const uint32_t h = Hash(ix * 7 + iz, iy, 0x57A25u);
    // About one direction cell in 280 holds a star; the top byte of the hash sets its brightness
    // between 0.5 and just under 1.
    if (h % 280 == 0) return Vec3{1, 1, 1} * (0.5f + (h >> 24) / 512.0f);
    return Vec3{0.0f, 0.0f, 0.02f};
  };
  // A banded planet far below.
  Material planet;
  planet.specular = 0.05f;
  planet.ambient = 0.02f;
  planet.pattern = [](Vec3 p, Vec3) {
    const float b = std::sin(p.y * 0.35f + std::sin(p.x * 0.05f) * 2.0f);
    return Mix(Hex(0x2060a0u), Hex(0xc0a070u), 0.5f + 0.5f * b);
  };
  s.Add<Sphere>(Vec3{-30, -60, -80}, 70.0f, planet);
  Material hull = Shiny(Hex(0xc8ccd4u), 0.15f);
  Material panel = Shiny(Hex(0x20308au), 0.35f);
  panel.specular = 1.0f;
  s.Add<Field>(
      [](Vec3 p) {
        // The panels below use the same two rotations; they must stay equal for the panels to sit
        // on the mast.
        const Vec3 q = RotX(RotY(p, 0.4f), 0.45f);
        float d = SdTorus(q, 3.0f, 0.35f);
        d = std::min(d, Length(q) - 0.8f);
        for (int i = 0; i < 4; ++i) {
          // Quarter turns: four spokes from the hub to the middle of the ring's tube.
          const float a = i * 1.5707963f;
          d = std::min(d, SdCapsule(q, {0, 0, 0}, {3.0f * std::cos(a), 0, 3.0f * std::sin(a)}, 0.12f));
        }
        d = std::min(d, SdCapsule(q, {0, -2.2f, 0}, {0, 2.2f, 0}, 0.22f));
        return d;
      },
      Vec3{0, 0, 0}, 3.5f, hull);
  s.Add<Field>(
      [](Vec3 p) {
        const Vec3 q = RotX(RotY(p, 0.4f), 0.45f);
        return std::min(SdBox(q - Vec3{0, 2.0f, 0}, {1.6f, 0.03f, 0.5f}), SdBox(q - Vec3{0, -2.0f, 0}, {1.6f, 0.03f, 0.5f}));
      },
      Vec3{0, 0, 0}, 3.0f, panel);
  s.lights = {{{30, 20, 30}, {1.0f, 0.95f, 0.85f}}};
  s.maxDepth = 2;
  return Render(s, Camera({0.5f, 1.2f, 9.5f}, {0, -0.3f, 0}, 50), 1, 0, 0);
}

IndexedPicture AfternoonSea() {
  Scene s;
  const Vec3 sunDir = Normalize({0.35f, 0.28f, -1.0f});
  s.sky = [sunDir](Vec3 d) {
    const float t = std::max(d.y, 0.0f);
    Vec3 c = Mix(Hex(0xf8dcb0u), Hex(0x4a78c0u), std::pow(t, 0.5f));
    const float sd = Dot(d, sunDir);
    c += Hex(0xfff0c0u) * (std::pow(std::max(sd, 0.0f), 400.0f) * 2.0f + std::pow(std::max(sd, 0.0f), 12.0f) * 0.35f);
    // A thin band of clouds.
    const float cl = Fbm(d.x / (t + 0.05f) * 2.0f, 1.0f / (t + 0.05f), 4, 0x5EAu);
    c = Mix(c, Hex(0xfff8f0u), Smooth(0.55f, 0.75f, cl) * Smooth(0.02f, 0.12f, t) * 0.7f);
    return c;
  };
  // Water: a plane whose normal is bent by a sum of wave gradients; the
  // colour is mostly the reflected sky (Fresnel), deep blue-green below.
  struct Sea : Object {
    bool Intersect(Vec3 o, Vec3 d, Hit& best) const override {
      // Only rays going down can meet the water at y = 0, and the test keeps d.y away from zero
      // for the division.
      if (d.y > -1e-4f) return false;
      const float t = -o.y / d.y;
      if (t < kEps || t >= best.t) return false;
      best.t = t;
      best.p = o + d * t;
      float gx = 0, gz = 0;
      const float waves[5][4] = {{0.9f, 0.3f, 0.050f, 0}, {0.4f, 1.0f, 0.030f, 1.3f}, {1.7f, 0.6f, 0.015f, 2.1f},
                                 {-0.8f, 2.3f, 0.010f, 0.4f}, {3.1f, -1.4f, 0.006f, 1.7f}};
      for (const auto& w : waves) {
        const float ph = best.p.x * w[0] + best.p.z * w[1] + w[3];
        const float c = std::cos(ph) * w[2] * 6.0f;
        gx += c * w[0];
        gz += c * w[1];
      }
      // Flattens the waves with distance, to half at t = 50, where they would be finer than a
      // pixel.
      const float fade = 1.0f / (1.0f + t * 0.02f);
      best.n = Normalize({-gx * fade, 1.0f, -gz * fade});
      best.m = &m;
      return true;
    }
  };
  s.Add<Sea>();
  // The water's colour is a Fresnel blend of the sky along the bent normal
  // and the deep sea lit by the sun.
  const Scene* sp = &s;
  RgbCanvas img(kW, kH);
  const Camera cam({0, 2.0f, 0}, {0, 1.75f, -10.0f}, 60);
  // Shades the water here instead of through Render and Trace, so the scene needs no lights.
  RenderRows(img, [&](int x, int y) {
    const Vec3 d = cam.Ray(static_cast<float>(x), static_cast<float>(y), kW, kH);
    Hit h;
    if (!sp->Nearest(cam.pos, d, h)) return sp->sky(d);
    const Vec3 n = h.n;
    const float cosi = std::max(-Dot(d, n), 0.0f);
    const float fresnel = 0.02f + 0.98f * std::pow(1 - cosi, 5.0f);
    Vec3 r = Reflect(d, n);
    // A steep wave can send the reflection below the horizon, where the sky has no gradient; it is
    // lifted just above and normalised again.
    if (r.y < 0.01f) r.y = 0.01f;
    const Vec3 deep = Hex(0x0c3a50u) * (0.4f + 0.6f * std::max(Dot(n, sunDir), 0.0f));
    // The factor 1.4 favours the sky: from a Fresnel share of about 0.71 the deep colour is gone.
    return Mix(deep, sp->sky(Normalize(r)), Clamp01(fresnel * 1.4f));
  });
  return Quantise(img, 256, 0, 0);
}

}  // namespace wz::pic
