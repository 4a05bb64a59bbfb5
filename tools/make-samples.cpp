// make-samples DIR: writes a folder of photo-like sample pictures that the project makes itself,
// so that a first run shows a real picture without the user supplying one.
//
// The pictures are procedural (gradients, soft shapes, value-noise texture and film grain), so
// they compress like photographs rather than like flat test charts. Rendering is split over all
// cores and the JPEGs are encoded with TurboJPEG, so the whole set takes a few seconds.
// A file that already exists with the right kind and dimensions is kept: re-runs are instant.
// Each file is written under a temporary name and renamed into place, so an interrupted run
// never leaves a half-written picture behind that a later run would keep.

#include <turbojpeg.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Channel values are nominally 0 to 1, but light is added without a limit; render clamps them when
// it turns them into bytes.
struct Rgb {
    float r = 0, g = 0, b = 0;
};

Rgb operator+(Rgb a, Rgb b)
{
    return { a.r + b.r, a.g + b.g, a.b + b.b };
}
Rgb operator*(Rgb a, float s)
{
    return { a.r * s, a.g * s, a.b * s };
}

// Gives a at t = 0 and b at t = 1. t is not clamped, so a value outside that range extrapolates.
float mix(float a, float b, float t)
{
    return a + (b - a) * t;
}
Rgb mix(Rgb a, Rgb b, float t)
{
    return { mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t) };
}
float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}
// The edges may be given in falling order, which turns the step round: with edges 0.0011 and
// 0.0008 the result is 1 at 0.0008 and below, 0.5 at 0.00095 and 0 from 0.0011 on. The edges must
// differ, or the division is by zero.
float smoothstep(float e0, float e1, float x)
{
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// A pure function of its arguments, which is what makes pictures repeatable and independent of the
// thread that draws a row. Negative cells wrap to large unsigned numbers and are as good as
// others. The shifts and multiplications spread each input bit, so that neighbouring cells get
// unrelated values.
uint32_t hash(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ (seed + 1) * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// A uniform value in [0, 1).
float unit(uint32_t h)
{
    // Dropping 8 bits leaves 24, which a float holds exactly, so the largest result is 16777215 /
    // 16777216. Converting all 32 bits could round up to 1.
    return float(h >> 8) * (1.0f / 16777216.0f);
}

// Blends the hashed values of the four lattice points around (x, y). The curve applied to tx and
// ty is flat at both ends, so no crease shows where cells meet: x = 2.25 lies in cell 2 with tx =
// 0.25, which becomes 0.15625. floor, unlike a plain cast, also finds the right cell for negative
// coordinates.
float valueNoise(float x, float y, uint32_t seed)
{
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const int ix = int(fx);
    const int iy = int(fy);
    float tx = x - fx;
    float ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const float a = unit(hash(ix, iy, seed));
    const float b = unit(hash(ix + 1, iy, seed));
    const float c = unit(hash(ix, iy + 1, seed));
    const float d = unit(hash(ix + 1, iy + 1, seed));
    return mix(mix(a, b, tx), mix(c, d, tx), ty);
}

// Fractal noise in [0, 1], about 0.5 on average.
float fbm(float x, float y, uint32_t seed, int octaves)
{
    // Adds layers of noise, each about twice as fine and half as strong, and divides by the total
    // weight (0.9375 for four octaves) to stay within 0 to 1. At least one octave is needed, or
    // the division is 0 / 0.
    float sum = 0;
    float amp = 0.5f;
    float norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * valueNoise(x, y, seed + uint32_t(o) * 101u);
        norm += amp;
        // A factor that is not exactly 2, together with the shift, keeps the lattices of the
        // octaves from lining up.
        x = x * 2.03f + 17.1f;
        y = y * 2.03f + 5.3f;
        amp *= 0.5f;
    }
    return sum / norm;
}

// A scene is rendered row by row, possibly by several threads at once; `prepare` runs first,
// on one thread, and may fill per-column tables. Coordinates are in picture heights, so a
// scene looks the same at every resolution: X runs over [0, width/height), V over [0, 1).
class Scene {
public:
    // Scenes are owned and deleted through pointers to this base class.
    virtual ~Scene() = default;
    virtual void prepare(int width, int height)
    {
        m_width = width;
        m_height = height;
    }
    // Fills out[0] to out[m_width - 1]. render calls this from several threads on the same object,
    // so an implementation may only read what prepare stored.
    virtual void row(int y, Rgb* out) const = 0;

protected:
    // Samples at the pixel's centre. It divides by the height, not the width, so in a 1920 x 1080
    // picture X runs to about 1.78.
    float X(int x) const { return (float(x) + 0.5f) / float(m_height); }
    float V(int y) const { return (float(y) + 0.5f) / float(m_height); }
    float aspect() const { return float(m_width) / float(m_height); }
    int m_width = 0;
    int m_height = 0;
};

// Sky with clouds and sun, a hazy mountain range, green hills with grass texture.
class Landscape : public Scene {
public:
    // The looks further down are filled in by position, so the order of these members must match
    // them.
    struct Look {
        uint32_t seed;
        Rgb skyTop, skyHorizon, sun, rock, hillFar, hillNear;
        float sunX, sunY; // as fractions of the width and height
        float snow; // depth of the snow caps, in picture heights
    };
    explicit Landscape(const Look& look)
        : m_look(look)
    {
    }

    void prepare(int width, int height) override
    {
        // Must come first: X() divides by the height that this call stores.
        Scene::prepare(width, height);
        // The ridge lines depend on the column only, so they are worked out once here; row also
        // needs a column's neighbours to find the slope.
        m_ridgeFar.resize(size_t(width));
        m_ridgeNear.resize(size_t(width));
        for (int x = 0; x < width; ++x) {
            const float X0 = X(x);
            // V grows downwards, so subtracting raises the peaks. ridged stays between 0 and about
            // 1.09, which puts this line between about 0.19 and 0.56.
            m_ridgeFar[size_t(x)] = 0.56f - 0.34f * ridged(X0 * 1.3f, m_look.seed + 1);
            // Stays between 0.595 and 0.725, so it lies below the far ridge in each column and the
            // mountain band in row is never empty.
            m_ridgeNear[size_t(x)] = 0.66f + 0.07f * (fbm(X0 * 2.4f, 3.5f, m_look.seed + 2, 5) - 0.5f)
                + 0.03f * std::sin(X0 * 2.1f + float(m_look.seed));
        }
    }

    // Sharp peaks: folded noise, each octave creased where the noise crosses its middle.
    static float ridged(float x, uint32_t seed)
    {
        float sum = 0;
        float amp = 0.6f;
        for (int o = 0; o < 9; ++o) {
            // Noise of 0.5 gives r = 1, noise of 0 or 1 gives 0. Squaring narrows the peaks: noise
            // of 0.75 gives r = 0.5 and counts as 0.25.
            const float r = 1.0f - std::abs(2.0f * valueNoise(x, 0.5f, seed + uint32_t(o) * 31u) - 1.0f);
            sum += amp * r * r;
            x *= 2.1f;
            amp *= 0.45f;
        }
        return sum;
    }

    void row(int y, Rgb* out) const override
    {
        const Look& k = m_look;
        const float v = V(y);
        // The look gives the sun's place as a fraction of the width; X is in picture heights,
        // hence the factor.
        const float sunX = k.sunX * aspect();
        for (int x = 0; x < m_width; ++x) {
            const float u = X(x);
            const float far = m_ridgeFar[size_t(x)];
            const float near = m_ridgeNear[size_t(x)];
            Rgb c;
            if (v < far) {
                const float t = clamp01(v / 0.66f);
                c = mix(k.skyTop, k.skyHorizon, std::pow(t, 1.4f));
                const float cl = fbm(u * 2.0f, v * 5.5f, k.seed + 3, 6);
                const float cloud = smoothstep(0.52f, 0.78f, cl) * (1.0f - 0.5f * t);
                const float shade = 0.78f + 0.3f * fbm(u * 6.0f, v * 12.0f, k.seed + 4, 4);
                c = mix(c, Rgb { 0.97f, 0.96f, 0.94f } * shade, cloud);
                const float dx = u - sunX;
                const float dy = v - k.sunY;
                const float d2 = dx * dx + dy * dy;
                // A tight glow plus a wide halo, both falling with the squared distance from the
                // sun. The sum may pass 1 and is clamped in render.
                c = c + k.sun * (0.9f * std::exp(-d2 * 500.0f) + 0.25f * std::exp(-d2 * 10.0f));
                // The sun's disc: d2 is a squared distance, so the disc is full up to a radius of
                // about 0.028 picture heights and gone at about 0.033.
                c = mix(c, Rgb { 1.0f, 0.98f, 0.92f }, smoothstep(0.0011f, 0.0008f, d2));
            } else if (v < near) {
                // Faces turned to the sun are lit, the others in shade: near the crest the ridge
                // line's slope decides, lower down the relief of a noise height field.
                const float towardsSun = k.sunX < 0.5f ? -1.0f : 1.0f;
                // Limited at the picture's edges so that the lookups stay inside the table.
                const size_t xl = size_t(std::max(0, x - 2));
                const size_t xr = size_t(std::min(m_width - 1, x + 2));
                const float crest = (m_ridgeFar[xr] - m_ridgeFar[xl]) * float(m_height) / float(xr - xl + 1);
                // The step is in picture heights and not in pixels, so the relief looks the same
                // at each resolution.
                const float e = 0.002f;
                const float h0 = fbm(u * 7.0f, v * 9.0f, k.seed + 5, 5);
                const float h1 = fbm((u + e) * 7.0f, v * 9.0f, k.seed + 5, 5);
                const float relief = (h1 - h0) / e;
                // 1 at the crest and down to a tenth about 0.026 picture heights below it; it is
                // the weight of the crest's slope against the relief in the mix that follows.
                const float fall = std::exp(-(v - far) * 90.0f);
                const float light = clamp01(
                    mix(0.55f - 0.06f * relief * towardsSun, 0.6f - 1.2f * crest * towardsSun, fall));
                const float gullies = fbm(u * 25.0f, v * 15.0f, k.seed + 6, 4);
                c = k.rock * (0.35f + 0.75f * light + 0.3f * (h0 - 0.5f) + 0.25f * (gullies - 0.5f));
                // With a depth of 0 both edges of the snow's smoothstep would be 0 and the
                // division would be by zero.
                if (k.snow > 0) {
                    // Noise moves the snow line between 0.5 and 1.5 times the look's depth: 0.035
                    // to 0.105 for a depth of 0.07.
                    const float snowLine = k.snow * (0.5f + fbm(u * 25.0f, v * 25.0f, k.seed + 7, 3));
                    // Full snow down to 0.8 of the snow line, then fading out; the gullies break
                    // it up into patches.
                    const float snow = smoothstep(snowLine, snowLine * 0.8f, v - far)
                        * smoothstep(0.35f, 0.55f, gullies + 0.2f);
                    c = mix(c, Rgb { 0.93f, 0.94f, 0.97f } * (0.6f + 0.45f * light), snow);
                }
                // Haze thickens towards the valley floor.
                c = mix(c, k.skyHorizon, 0.1f + 0.4f * smoothstep(far + 0.05f, near + 0.06f, v));
            } else {
                // 0 at the near ridge and towards 1 at the bottom of the picture; near stays below
                // 0.73, so the divisor is not zero.
                const float g = (v - near) / (1.0f - near);
                // Perspective for the grass: noise coordinates are stretched 12.5 times at the
                // ridge, which makes the texture fine there, and about 0.93 times at the bottom.
                // The 0.08 keeps the factor finite at the ridge.
                const float scale = 1.0f / (0.08f + g);
                const float tex = fbm(u * 30.0f * scale, v * 70.0f * scale, k.seed + 8, 5);
                const float patches = fbm(u * 3.0f, v * 8.0f, k.seed + 9, 4);
                c = mix(k.hillFar, k.hillNear, g) * (0.55f + 0.6f * tex) * (0.8f + 0.4f * patches);
                c = mix(c, k.skyHorizon, 0.3f * (1.0f - smoothstep(0.0f, 0.25f, g)));
            }
            // Darkens towards the edges. u / aspect() runs from 0 to 1, so in a corner the squares
            // add up to about 0.5 and the factor is about 0.775.
            const float cx = u / aspect() - 0.5f;
            const float cy = v - 0.5f;
            out[x] = c * (1.0f - 0.45f * (cx * cx + cy * cy));
        }
    }

private:
    Look m_look;
    std::vector<float> m_ridgeFar;
    std::vector<float> m_ridgeNear;
};

// A sun setting into the sea: warm sky, streaky clouds, waves with the sun's reflection.
class Sunset : public Scene {
public:
    explicit Sunset(uint32_t seed)
        : m_seed(seed)
    {
    }

    // Sky and sea go through the same colour steps; for the sea they are given the mirrored height
    // sv in place of v, and the result is darkened and tinted afterwards.
    void row(int y, Rgb* out) const override
    {
        const float horizon = 0.62f;
        const float sunX = 0.55f * aspect();
        const float sunY = 0.57f;
        const float v = V(y);
        for (int x = 0; x < m_width; ++x) {
            const float u = X(x);
            const bool sea = v > horizon;
            // The sea mirrors the sky, squeezed, and its waves get finer towards the horizon.
            const float g = sea ? (v - horizon) / (1.0f - horizon) : 0.0f;
            // The divisor is 0.04 at the horizon and 1.04 at the bottom, so waves near the horizon
            // are far finer. The 0.04 prevents a division by zero there.
            const float waves
                = sea ? fbm(u * 6.0f / (g + 0.04f), v * 90.0f / (g + 0.04f), m_seed + 1, 4) : 0.5f;
            // The height in the sky that this sea pixel mirrors. At the bottom, v = 1 gives 0.62 -
            // 0.38 * 0.7 = 0.354, shifted by up to 0.025 either way by the waves, which makes the
            // reflection ragged.
            const float sv = sea ? horizon - (v - horizon) * 0.7f + (waves - 0.5f) * 0.05f : v;
            // The waves can push sv a little past the horizon, so the ratio is clamped.
            const float t = clamp01(sv / horizon);
            Rgb c = mix(Rgb { 0.16f, 0.10f, 0.30f }, Rgb { 0.86f, 0.36f, 0.24f }, smoothstep(0.0f, 0.8f, t));
            c = mix(c, Rgb { 1.0f, 0.78f, 0.42f }, smoothstep(0.75f, 1.0f, t));
            const float cl = fbm(u * 1.1f, sv * 14.0f, m_seed + 2, 6);
            const float cloud = smoothstep(0.5f, 0.72f, cl) * (1.0f - 0.6f * t);
            c = mix(c, Rgb { 0.35f, 0.17f, 0.28f } * (0.7f + 0.6f * fbm(u * 4.0f, sv * 30.0f, m_seed + 3, 3)),
                cloud);
            const float dx = u - sunX;
            // Measured from sv, so the glow added below appears in the water as well.
            const float dy = sv - sunY;
            const float d2 = dx * dx + dy * dy;
            c = c + Rgb { 1.0f, 0.6f, 0.25f } * (0.8f * std::exp(-d2 * 300.0f) + 0.3f * std::exp(-d2 * 8.0f));
            // The disc is drawn in the sky only. Its lower edge, 0.57 + 0.051, just reaches past
            // the horizon at 0.62, so the second step fades it out over the last 0.004 above the
            // water.
            if (!sea)
                c = mix(c, Rgb { 1.0f, 0.93f, 0.75f },
                    smoothstep(0.0026f, 0.0021f, d2) * smoothstep(horizon, horizon - 0.004f, v));
            if (sea) {
                c = c * (0.55f - 0.25f * g) + Rgb { 0.02f, 0.04f, 0.09f };
                // The sun's path on the water: the divisor grows with g, so the path widens
                // towards the viewer, and only the higher waves catch the light.
                const float glitter
                    = std::exp(-dx * dx * 30.0f / (0.3f + g)) * smoothstep(0.55f, 0.8f, waves);
                c = c + Rgb { 1.0f, 0.7f, 0.35f } * (glitter * 0.9f);
            }
            out[x] = c;
        }
    }

private:
    uint32_t m_seed;
};

// Out-of-focus lights: soft discs with brighter rims on a dark, blurred background.
class Bokeh : public Scene {
public:
    explicit Bokeh(uint32_t seed)
        : m_seed(seed)
    {
    }

    void row(int y, Rgb* out) const override
    {
        const float v = V(y);
        for (int x = 0; x < m_width; ++x) {
            const float u = X(x);
            const float blur = fbm(u * 1.5f, v * 1.5f, m_seed, 4);
            Rgb c = mix(Rgb { 0.04f, 0.09f, 0.10f }, Rgb { 0.22f, 0.12f, 0.06f }, v) * (0.6f + 0.9f * blur);
            // Large lights and half as large, fainter ones. Different seeds keep the two grids
            // from repeating each other.
            c = c + lights(u, v, 0.22f, m_seed + 1, 0.5f) + lights(u, v, 0.11f, m_seed + 2, 0.35f);
            out[x] = c;
        }
    }

private:
    // Discs on a jittered grid of `cell`-sized cells: at most one per cell, smaller than a cell,
    // so only the 3 x 3 cells around a point can cover it.
    Rgb lights(float u, float v, float cell, uint32_t seed, float strength) const
    {
        static const Rgb palette[] = { { 1.0f, 0.72f, 0.35f }, { 1.0f, 0.5f, 0.3f }, { 0.95f, 0.9f, 0.6f },
            { 0.5f, 0.8f, 1.0f }, { 1.0f, 0.4f, 0.55f } };
        Rgb sum;
        const int cx = int(std::floor(u / cell));
        const int cy = int(std::floor(v / cell));
        for (int j = cy - 1; j <= cy + 1; ++j) {
            for (int i = cx - 1; i <= cx + 1; ++i) {
                const uint32_t h = hash(i, j, seed);
                // Leaves about three cells in ten empty. The cells that remain have unit(h) of at
                // most 0.7, so the brightness factor further down lies between 0.5 and 0.85.
                if (unit(h) > 0.7f)
                    continue;
                // Radius 0.25 to 0.70 of a cell. A centre lies within 0.25 to 0.75 of its own
                // cell, so a disc reaches at most 0.45 into the next one, which is why a search of
                // the direct neighbours is enough. Larger values here would cut discs off at cell
                // borders.
                const float r = cell * (0.25f + 0.45f * unit(hash(i, j, seed + 7)));
                const float px = (float(i) + 0.5f + 0.5f * (unit(hash(i, j, seed + 3)) - 0.5f)) * cell;
                const float py = (float(j) + 0.5f + 0.5f * (unit(hash(i, j, seed + 5)) - 0.5f)) * cell;
                const float d = std::hypot(u - px, v - py);
                if (d >= r)
                    continue;
                // Edges in falling order: 1 inside 94% of the radius, then down to 0 at the rim,
                // which softens the outline.
                const float inside = smoothstep(r, r * 0.94f, d);
                const float rim = smoothstep(r * 0.75f, r * 0.97f, d) * inside;
                // Each property of a light is hashed with its own offset to the seed, so colour,
                // size and place do not go together.
                const Rgb& colour = palette[hash(i, j, seed + 11) % 5];
                sum = sum + colour * (strength * (0.5f + 0.5f * unit(h)) * (inside * 0.6f + rim * 0.5f));
            }
        }
        return sum;
    }

    uint32_t m_seed;
};

// Rows of conifers fading into fog, nearer rows darker: a grey-scale picture.
class FoggyForest : public Scene {
public:
    static constexpr int layers = 5;
    explicit FoggyForest(uint32_t seed)
        : m_seed(seed)
    {
    }

    // Works out, for each row of trees and each column, the height at which the trees begin; row
    // then only compares v with it. Layer 0 is the farthest, and nearer layers stand lower and
    // have larger, wider spaced trees.
    void prepare(int width, int height) override
    {
        Scene::prepare(width, height);
        for (int l = 0; l < layers; ++l) {
            auto& tops = m_tops[l];
            tops.resize(size_t(width));
            const float base = 0.50f + 0.10f * float(l);
            const float spacing = 0.035f * float(l + 1);
            for (int x = 0; x < width; ++x) {
                const float u = X(x);
                float top = base + 0.05f * (fbm(u * 2.0f, float(l), m_seed + uint32_t(l), 4) - 0.5f);
                const int k = int(std::floor(u / spacing));
                // A tree's centre keeps to 0.2 to 0.8 of its slot and the tree reaches at most
                // about 0.91 of the spacing sideways, so only the trees of this slot and its two
                // neighbours can cover the column.
                for (int t = k - 1; t <= k + 1; ++t) {
                    const uint32_t s = m_seed + 100u * uint32_t(l + 1);
                    const float tx = (float(t) + 0.5f + 0.6f * (unit(hash(t, l, s)) - 0.5f)) * spacing;
                    const float tall = spacing * (1.6f + 1.4f * unit(hash(t, l, s + 1)));
                    const float halfWidth = spacing * (0.55f + 0.3f * unit(hash(t, l, s + 2)));
                    const float branches = 0.15f * (fbm(u * 400.0f / float(l + 1), 0.0f, s + 3, 3) - 0.5f);
                    // Falls in a straight line from 1 at the trunk to 0 at the half width, which
                    // gives the pointed outline; the branch noise roughens it by up to 0.075
                    // either way.
                    const float reach = 1.0f - std::abs(u - tx) / halfWidth + branches;
                    // Smaller values are higher up, so min keeps the tallest tree where several
                    // overlap.
                    if (reach > 0)
                        top = std::min(top, base - tall * reach);
                }
                tops[size_t(x)] = top;
            }
        }
    }

    void row(int y, Rgb* out) const override
    {
        const float v = V(y);
        for (int x = 0; x < m_width; ++x) {
            const float u = X(x);
            float lum = 0.86f - 0.12f * v + 0.05f * (fbm(u * 3.0f, v * 3.0f, m_seed + 50, 4) - 0.5f);
            // From the nearest row back: the first one that covers the pixel hides those behind
            // it, hence the break.
            for (int l = layers - 1; l >= 0; --l) {
                if (v >= m_tops[l][size_t(x)]) {
                    // From 1/6 for the farthest row to 5/6 for the nearest. Before bark and mist
                    // are added, that gives a brightness of about 0.77 and 0.23.
                    const float depth = float(l + 1) / float(layers + 1);
                    const float bark = fbm(u * 150.0f, v * 60.0f, m_seed + 60 + uint32_t(l), 3);
                    const float tree
                        = mix(0.84f, 0.07f, std::pow(depth, 1.3f)) + 0.14f * (bark - 0.5f) * depth;
                    // Fog lies thickest low down between the rows.
                    const float mist
                        = 0.25f * smoothstep(0.0f, 0.12f, v - (0.50f + 0.10f * float(l)) + 0.06f);
                    lum = mix(tree, 0.88f, mist);
                    break;
                }
            }
            out[x] = Rgb { lum, lum, lum };
        }
    }

private:
    uint32_t m_seed;
    std::vector<float> m_tops[layers];
};

enum class Kind { ColourJpeg, GreyJpeg, Bmp8, Bmp24, Bmp32 };

// The scene is given as a function that builds it, so a scene exists only while its picture is
// being made, and a file that is kept costs none.
struct Sample {
    const char* name;
    int width;
    int height;
    Kind kind;
    std::unique_ptr<Scene> (*scene)();
};

// The values follow the members of Look in order: seed, the six colours, the sun's two fractions,
// then the depth of the snow, where 0 means none.
const Landscape::Look meadowLook { 11, { 0.16f, 0.34f, 0.68f }, { 0.72f, 0.82f, 0.93f },
    { 1.0f, 0.85f, 0.6f }, { 0.36f, 0.38f, 0.44f }, { 0.32f, 0.46f, 0.22f }, { 0.22f, 0.40f, 0.10f }, 0.78f,
    0.22f, 0.0f };
const Landscape::Look alpineLook { 23, { 0.10f, 0.24f, 0.55f }, { 0.66f, 0.76f, 0.90f },
    { 1.0f, 0.9f, 0.75f }, { 0.40f, 0.38f, 0.38f }, { 0.30f, 0.40f, 0.24f }, { 0.20f, 0.32f, 0.12f }, 0.2f,
    0.16f, 0.07f };
// Used for both the 8-bit and the 24-bit sample, so a change here alters two pictures.
const Landscape::Look autumnLook { 37, { 0.22f, 0.38f, 0.66f }, { 0.85f, 0.82f, 0.78f }, { 1.0f, 0.7f, 0.4f },
    { 0.42f, 0.36f, 0.34f }, { 0.55f, 0.42f, 0.18f }, { 0.50f, 0.26f, 0.08f }, 0.35f, 0.3f, 0.03f };

// The folder lists by name; the first is what the run command opens.
Sample samples[] = {
    { "01-landscape.jpg", 1920, 1080, Kind::ColourJpeg,
        [] { return std::unique_ptr<Scene>(new Landscape(meadowLook)); } },
    { "02-sunset.jpg", 640, 480, Kind::ColourJpeg, [] { return std::unique_ptr<Scene>(new Sunset(5)); } },
    { "03-lights.jpg", 4000, 3000, Kind::ColourJpeg, [] { return std::unique_ptr<Scene>(new Bokeh(9)); } },
    { "04-mountains-24mp.jpg", 6000, 4000, Kind::ColourJpeg,
        [] { return std::unique_ptr<Scene>(new Landscape(alpineLook)); } },
    { "05-forest-grey.jpg", 2560, 1920, Kind::GreyJpeg,
        [] { return std::unique_ptr<Scene>(new FoggyForest(13)); } },
    { "06-sunset-portrait.jpg", 2000, 3000, Kind::ColourJpeg,
        [] { return std::unique_ptr<Scene>(new Sunset(17)); } },
    { "07-sepia-8bit.bmp", 1024, 683, Kind::Bmp8,
        [] { return std::unique_ptr<Scene>(new Landscape(autumnLook)); } },
    { "08-autumn-24bit.bmp", 1365, 1024, Kind::Bmp24,
        [] { return std::unique_ptr<Scene>(new Landscape(autumnLook)); } },
    { "09-dusk-32bit.bmp", 1600, 1200, Kind::Bmp32, [] { return std::unique_ptr<Scene>(new Sunset(29)); } },
};

// Renders the scene into 8-bit samples, `channels` per pixel (3: RGB, 1: grey), with film grain.
std::vector<uint8_t> render(Scene& scene, int width, int height, int channels)
{
    // Has to finish before a thread starts, because the threads read the tables it fills without
    // locking.
    scene.prepare(width, height);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(channels));
    // Hands out blocks of rows to whichever thread is free, as rows differ in cost. 1080 rows make
    // 68 blocks; the last begins at row 1072 and has only 8 rows, which the min in the loop allows
    // for.
    std::atomic<int> nextBlock { 0 };
    const int rowsPerBlock = 16;
    auto work = [&] {
        // One buffer per thread, because scene.row writes a whole line into it.
        std::vector<Rgb> line(static_cast<size_t>(width));
        for (;;) {
            const int y0 = nextBlock.fetch_add(1) * rowsPerBlock;
            if (y0 >= height)
                return;
            for (int y = y0; y < std::min(height, y0 + rowsPerBlock); ++y) {
                scene.row(y, line.data());
                // Each row belongs to one block and so to one thread; the threads write to
                // separate parts of pixels and need no lock.
                uint8_t* p = pixels.data() + size_t(y) * size_t(width) * size_t(channels);
                for (int x = 0; x < width; ++x) {
                    // Triangular grain of a few levels, mostly in brightness and a little in
                    // colour, as a sensor's.
                    const uint32_t h = hash(x, y, 901);
                    // The sum of two uniform values less 1 lies between -1 and 1 with values near
                    // 0 the most frequent, which makes at most 8 levels either way.
                    const float grain = (unit(h) + unit(hash(x, y, 902)) - 1.0f) * (8.0f / 255.0f);
                    // Uses the low 8 bits, which unit() throws away, so the tint is independent of
                    // the grain. It moves red and blue in opposite directions by up to 1.5 levels.
                    const float tint = (float(h & 0xff) / 255.0f - 0.5f) * (3.0f / 255.0f);
                    const Rgb& c = line[size_t(x)];
                    // Clamps first, since a value outside 0 to 255 must not be cast to a byte, and
                    // adds 0.5 to round: 0.5 becomes 128.
                    auto level = [](float v) { return uint8_t(clamp01(v) * 255.0f + 0.5f); };
                    if (channels == 1) {
                        *p++ = level(0.299f * c.r + 0.587f * c.g + 0.114f * c.b + grain);
                    } else {
                        *p++ = level(c.r + grain + tint);
                        *p++ = level(c.g + grain);
                        *p++ = level(c.b + grain - tint);
                    }
                }
            }
        }
    };
    // hardware_concurrency may return 0 when the number is unknown; at least one thread is then
    // still counted.
    const unsigned threads = std::max(1u, std::min(std::thread::hardware_concurrency(), 32u));
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread does a share of the work itself.
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    // The threads use pixels, nextBlock and scene by reference, so they must have ended before
    // this function returns.
    for (auto& t : pool)
        t.join();
    return pixels;
}

QByteArray encodeJpeg(const std::vector<uint8_t>& pixels, int width, int height, bool grey)
{
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);
    if (!tj)
        throw std::runtime_error(tjGetErrorStr2(nullptr));
    // Null lets TurboJPEG allocate the output, which must then be released with tjFree on both
    // ways out of this function.
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // A pitch of 0 means rows without padding, as render writes them.
    const int rc = tjCompress2(tj.get(), pixels.data(), width, 0, height, grey ? TJPF_GRAY : TJPF_RGB, &data,
        &size, grey ? TJSAMP_GRAY : TJSAMP_420, 90, 0);
    if (rc != 0) {
        tjFree(data);
        throw std::runtime_error(tjGetErrorStr2(tj.get()));
    }
    QByteArray out(reinterpret_cast<const char*>(data), qsizetype(size));
    tjFree(data);
    return out;
}

// Writes the low byte first, as BMP files need, whatever the byte order of the machine: 2835 goes
// out as 13 0B in hexadecimal.
void put16(QByteArray& b, uint16_t v)
{
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}

void put32(QByteArray& b, uint32_t v)
{
    put16(b, uint16_t(v & 0xffff));
    put16(b, uint16_t(v >> 16));
}

// A sepia ramp for the palette picture: dark brown through tan to warm white.
Rgb sepia(float t)
{
    // Two ramps that overlap between 0.5 and 0.6. Both blend colours within 0 to 1 with weights in
    // the same range, so encodeBmp can turn the result into bytes without clamping.
    return mix(mix(Rgb { 0.08f, 0.05f, 0.03f }, Rgb { 0.62f, 0.46f, 0.30f }, smoothstep(0.0f, 0.6f, t)),
        Rgb { 0.99f, 0.95f, 0.86f }, smoothstep(0.5f, 1.0f, t));
}

// An uncompressed bottom-up BMP (BITMAPINFOHEADER): 8 bits with a 256-entry palette from grey
// input, or 24/32 bits from RGB input. The fourth byte of a 32-bit pixel is unused; it is
// written as 255 so that readers that take it for alpha still show an opaque picture.
QByteArray encodeBmp(const std::vector<uint8_t>& pixels, int width, int height, int bits)
{
    const int inChannels = bits == 8 ? 1 : 3;
    // BMP rows are padded to a multiple of 4 bytes: 1365 pixels of 24 bits take 4095 bytes and are
    // stored as 4096.
    const uint32_t stride = (uint32_t(width) * uint32_t(bits) / 8 + 3) & ~3u;
    const uint32_t paletteBytes = bits == 8 ? 256 * 4 : 0;
    const uint32_t offset = 14 + 40 + paletteBytes;
    const uint32_t imageBytes = stride * uint32_t(height);
    QByteArray b;
    b.reserve(qsizetype(offset + imageBytes));
    b.append("BM", 2);
    // The size of the whole file; alreadyMade compares it with the real size to notice a file that
    // was cut short.
    put32(b, offset + imageBytes);
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, uint32_t(width));
    // A positive height declares that the rows are stored bottom first, which the copying loop
    // below has to match.
    put32(b, uint32_t(height));
    put16(b, 1);
    put16(b, uint16_t(bits));
    put32(b, 0); // BI_RGB
    put32(b, imageBytes);
    put32(b, 2835); // 72 dpi
    put32(b, 2835);
    put32(b, bits == 8 ? 256 : 0);
    put32(b, 0);
    if (bits == 8) {
        for (int i = 0; i < 256; ++i) {
            const Rgb c = sepia(float(i) / 255.0f);
            // Palette entries are stored as blue, green, red and an unused zero.
            b.append(char(uint8_t(c.b * 255.0f + 0.5f)));
            b.append(char(uint8_t(c.g * 255.0f + 0.5f)));
            b.append(char(uint8_t(c.r * 255.0f + 0.5f)));
            b.append('\0');
        }
    }
    const qsizetype start = b.size();
    // Zero-fills the picture area at once, so the padding at the end of the rows is already set
    // and the loop can skip it.
    b.resize(start + qsizetype(imageBytes), '\0');
    for (int y = 0; y < height; ++y) {
        // The first row in the file is the last of the picture, so the source is read from the
        // bottom up.
        const uint8_t* src = pixels.data() + size_t(height - 1 - y) * size_t(width) * size_t(inChannels);
        auto* dst = reinterpret_cast<uint8_t*>(b.data() + start + qsizetype(y) * qsizetype(stride));
        for (int x = 0; x < width; ++x, src += inChannels) {
            if (bits == 8) {
                *dst++ = src[0];
                continue;
            }
            *dst++ = src[2];
            *dst++ = src[1];
            *dst++ = src[0];
            if (bits == 32)
                *dst++ = 0xff;
        }
    }
    return b;
}

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Whether the file at `path` is already this sample: complete, of the right kind and size.
// Only the header and the end of the file are read.
bool alreadyMade(const QString& path, const Sample& s)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const qint64 fileSize = f.size();
    if (s.kind == Kind::ColourJpeg || s.kind == Kind::GreyJpeg) {
        // The start of the file is enough to read the dimensions; the picture itself is not
        // decoded here.
        const QByteArray head = f.read(64 * 1024);
        if (!f.seek(fileSize - 2))
            return false;
        const QByteArray tail = f.read(2);
        // FF D9 is the marker that ends a JPEG. Its absence shows that the file was cut short even
        // though its header is intact.
        if (tail != QByteArray("\xff\xd9", 2))
            return false;
        std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
        int w = 0, h = 0, subsamp = -1, colorspace = -1;
        if (!tj
            || tjDecompressHeader3(tj.get(), reinterpret_cast<const unsigned char*>(head.constData()),
                   static_cast<unsigned long>(head.size()), &w, &h, &subsamp, &colorspace)
                != 0)
            return false;
        const bool grey = subsamp == TJSAMP_GRAY;
        return w == s.width && h == s.height && grey == (s.kind == Kind::GreyJpeg);
    }
    const QByteArray head = f.read(54);
    if (head.size() != 54 || !head.startsWith("BM"))
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(head.constData());
    const int bits = p[28] | p[29] << 8;
    const int wanted = s.kind == Kind::Bmp8 ? 8 : s.kind == Kind::Bmp24 ? 24 : 32;
    // The offsets match the order in which encodeBmp writes: file size at 2, width at 18, height
    // at 22, bit count at 28.
    return le32(p + 2) == uint64_t(fileSize) && le32(p + 18) == uint32_t(s.width)
        && le32(p + 22) == uint32_t(s.height) && bits == wanted;
}

void make(const QString& path, const Sample& s)
{
    const std::unique_ptr<Scene> scene = s.scene();
    // The 8-bit BMP is rendered as grey too: its single channel becomes the index into the sepia
    // palette.
    const bool grey = s.kind == Kind::GreyJpeg || s.kind == Kind::Bmp8;
    const std::vector<uint8_t> pixels = render(*scene, s.width, s.height, grey ? 1 : 3);
    QByteArray bytes;
    switch (s.kind) {
    case Kind::ColourJpeg:
    case Kind::GreyJpeg:
        bytes = encodeJpeg(pixels, s.width, s.height, grey);
        break;
    case Kind::Bmp8:
        bytes = encodeBmp(pixels, s.width, s.height, 8);
        break;
    case Kind::Bmp24:
        bytes = encodeBmp(pixels, s.width, s.height, 24);
        break;
    case Kind::Bmp32:
        bytes = encodeBmp(pixels, s.width, s.height, 32);
        break;
    }
    // The bytes go to a temporary file until commit succeeds. If an error is thrown before that,
    // the temporary file is dropped and a file already at path stays as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw std::runtime_error(
            "cannot write " + path.toStdString() + ": " + out.errorString().toStdString());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // A leading dash is refused so that a mistyped option such as --help prints the usage instead
    // of making a folder of that name.
    if (args.size() != 2 || args[1].startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr,
            "usage: make-samples DIR\n"
            "Writes photo-like sample JPEG and BMP pictures into DIR (made if missing).\n");
        return 2;
    }
    const QString dir = args[1];
    // Also succeeds when the folder already exists, which re-runs depend on.
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "make-samples: cannot make the folder %s\n", qPrintable(dir));
        return 1;
    }
    // The first failure ends the run with code 1; pictures finished before it stay and are kept by
    // the next run.
    try {
        for (const Sample& s : samples) {
            const QString path = QDir(dir).filePath(QString::fromLatin1(s.name));
            // Compares kind, dimensions and completeness, not content: after a change to a scene,
            // existing files are still kept until they are deleted.
            const bool kept = alreadyMade(path, s);
            if (!kept)
                make(path, s);
            std::printf("%s %s (%d x %d)\n", kept ? "kept" : "wrote", s.name, s.width, s.height);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-samples: %s\n", e.what());
        return 1;
    }
    return 0;
}
