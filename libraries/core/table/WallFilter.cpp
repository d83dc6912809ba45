/*
 * Designs a digital IIR filter from poles and zeros, turns it into a matrix that filters one
 * ensemble at a time, and stores that matrix as Q14 integers. designIir places the poles,
 * multiplies them out into coefficients and scales the peak; wallFilterMatrix puts these in
 * state-space form and removes what an unknown starting state could add. WallFilter keeps the
 * settings of its last non-empty build, so rebuild and setCutoff can run generate again, and
 * index_ at -1 blocks both.
 */
#include "core/table/WallFilter.h"

#include "core/meta/Errors.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>

namespace qov::table {

namespace {

constexpr double pi = 3.141592653589793;

using Complex = std::complex<double>;
/// An analog prototype: the z-plane pole for an angle.
using Prototype = std::function<Complex(double)>;

// Bilinear transform of an analog pole s = r e^(it): the result is (1 + s) / (1 - s), split into
// real and imaginary parts. With r = 1 and t = pi the pole lands at 0.
struct Butterworth {
    double r;
    Complex operator()(double t) const {
        const double d = 1.0 - 2.0 * r * std::cos(t) + r * r;
        return {(1.0 - r * r) / d, 2.0 * r * std::sin(t) / d};
    }
};

// The same transform for a pole on an ellipse, s = r (sh cos t + i ch sin t); u and v are the
// parts of 1 - s, the latter with its sign turned.
struct Chebyshev {
    double r;
    double sh;
    double ch;
    Complex operator()(double t) const {
        const double u = 1.0 - r * sh * std::cos(t);
        const double v = r * ch * std::sin(t);
        const double e = u * u + v * v;
        return {2.0 * u / e - 1.0, 2.0 * v / e};
    }
};

Prototype prototype(int method, int m, double r, double ripple) {
    if (method == 0) {
        return Butterworth{r};
    }
    if (method == 1) {
        // The ripple must be above 0 dB here, since eps divides below. g is exp(asinh(1 / eps) /
        // m), so the two halves passed on are the sinh and cosh that shape the ellipse.
        // Butterworth ignores the ripple.
        const double eps = std::sqrt(std::pow(10.0, ripple / 10.0) - 1.0);
        const double g = std::pow(1.0 / eps + std::sqrt(1.0 / (eps * eps) + 1.0), 1.0 / m);
        return Chebyshev{r, (g - 1.0 / g) / 2.0, (g + 1.0 / g) / 2.0};
    }
    throw makeRuntimeError("Unknown IIR filter method: ", method);
}

/// The prototype's poles, 1-based: for an odd order the real pole first, then conjugate
/// pairs from the largest angle down.
std::vector<Complex> prototypePoles(const Prototype& pole, int m) {
    std::vector<Complex> poles(1); // position 0 unused
    if (m % 2 != 0) {
        // The angle pi gives a real pole; its imaginary part is only rounding noise from sin(pi)
        // and is dropped.
        poles.push_back({pole(pi).real(), 0.0});
        for (int k = (m - 1) / 2; k >= 1; --k) {
            const Complex p = pole(pi + k * pi / m);
            poles.push_back({p.real(), std::abs(p.imag())});
            poles.push_back({p.real(), -std::abs(p.imag())});
        }
    } else {
        for (int k = m / 2; k >= 1; --k) {
            // Angles around pi keep the analog poles in the left half-plane, hence the digital
            // ones inside the unit circle. For m = 4 they are pi + 3 pi / 8, then pi + pi / 8.
            const Complex p = pole(pi + (2 * k - 1) * pi / (2 * m));
            poles.push_back({p.real(), std::abs(p.imag())});
            poles.push_back({p.real(), -std::abs(p.imag())});
        }
    }
    return poles;
}

/// The two roots of z^2 - alpha (1 + p) z + p for each prototype pole, as conjugate pairs.
std::vector<Complex> bandPassPoles(const std::vector<Complex>& prototype, int m, double alpha) {
    std::vector<Complex> poles(1);
    for (int position = 1; position <= 2 * m - 1 && position < static_cast<int>(prototype.size());
         position += 2) {
        Complex p = prototype[static_cast<std::size_t>(position)];
        // Rounding noise is cleared so that the exact comparison with 0 below recognises a real
        // pole.
        if (std::abs(p.imag()) < 0.0001) {
            p = {p.real(), 0.0};
        }
        const Complex half = alpha * (1.0 + p) / 2.0;
        const Complex root = std::sqrt(half * half - p);
        const Complex r1 = half + root;
        const Complex r2 = half - root;
        if (p.imag() == 0.0 && r1.imag() == 0.0) {
            poles.push_back(r1); // two real roots: a pair of real poles
            poles.push_back(r2);
        } else {
            poles.push_back({r1.real(), std::abs(r1.imag())});
            poles.push_back({r1.real(), -std::abs(r1.imag())});
            poles.push_back({r2.real(), std::abs(r2.imag())});
            poles.push_back({r2.real(), -std::abs(r2.imag())});
        }
    }
    poles.resize(static_cast<std::size_t>(2 * m + 1));
    return poles;
}

/// Multiplies polynomial `p` (in z^-1) in place by 1 + c1 z^-1 + c2 z^-2.
void multiply(std::vector<double>& p, double c1, double c2) {
    // Running from the top down keeps p[k - 1] and p[k - 2] at their old values until they are
    // used. The size stays fixed, so {1, 0, 0} becomes {1, c1, c2} and higher powers would be
    // lost.
    for (std::size_t k = p.size(); k-- > 0;) {
        double v = p[k];
        if (k >= 1) {
            v += c1 * p[k - 1];
        }
        if (k >= 2) {
            v += c2 * p[k - 2];
        }
        p[k] = v;
    }
}

// Gain at w radians per sample, where pi is half the sampling rate. std::norm is already a squared
// magnitude, hence the factor 10 and not 20. Both vectors must have the same length.
double magnitudeDb(const std::vector<double>& b, const std::vector<double>& a, double w) {
    Complex num = 0.0;
    Complex den = 0.0;
    for (std::size_t k = 0; k < b.size(); ++k) {
        const Complex z = std::polar(1.0, -w * static_cast<double>(k));
        num += b[k] * z;
        den += a[k] * z;
    }
    return 10.0 * std::log10(std::norm(num) / std::norm(den));
}

// Exponent 0 returns the identity, which the first entry below the diagonal of the response matrix
// relies on.
Eigen::MatrixXd power(const Eigen::MatrixXd& a, int exponent) {
    Eigen::MatrixXd result = Eigen::MatrixXd::Identity(a.rows(), a.cols());
    for (int i = 0; i < exponent; ++i) {
        result = result * a;
    }
    return result;
}

} // namespace

IirCoefficients designIir(int order, int type, int method, double fs, double f1, double f2,
                          double ripple) {
    int m = order;
    double width = 0.0;
    switch (type) {
    case 0:
        width = f2;
        break;
    // A high-pass starts as a low-pass of mirrored width: fs = 1000 and f1 = 100 give 400, and
    // negating the real parts of the poles later moves that edge back to 100.
    case 1:
        width = fs / 2.0 - f1;
        break;
    case 2:
        // The band-pass transform makes two poles out of each prototype pole, so only half the
        // order is designed.
        m = order / 2;
        width = f2 - f1;
        break;
    default:
        throw makeRuntimeError("Unknown IIR filter type: ", type);
    }
    // The tangent pre-warps the edge so that the bilinear transform puts it back at the requested
    // frequency; a width of fs / 4 gives r = 1.
    const double r = std::tan(pi * width / fs);
    const Prototype pole = prototype(method, m, r, ripple);
    std::vector<Complex> poles = prototypePoles(pole, m);
    // Zeros at -1 block half the sampling rate for a low-pass; zeros at +1 block the constant part
    // for a high-pass.
    std::vector<Complex> zeros(poles.size(), Complex(type == 0 ? -1.0 : 1.0, 0.0));
    if (type == 1) {
        for (Complex& p : poles) {
            p = {-p.real(), p.imag()};
        }
    } else if (type == 2) {
        const double alpha = std::cos(pi * (f1 + f2) / fs) / std::cos(pi * (f2 - f1) / fs);
        poles = bandPassPoles(poles, m, alpha);
        zeros.assign(poles.size(), Complex(1.0, 0.0));
        for (int k = 0; k < m; ++k) {
            zeros[static_cast<std::size_t>(2 + 2 * k)] =
                -1.0; // each pair: one zero at +1, one at -1
        }
    }
    // A negative order counts as 0, which leaves b = a = {1}, a filter that passes its input
    // unchanged.
    const std::size_t n = static_cast<std::size_t>(std::max(order, 0));
    zeros.resize(std::max(zeros.size(), n + 1), Complex(0.0, 0.0));
    poles.resize(std::max(poles.size(), n + 1), Complex(0.0, 0.0));

    IirCoefficients c{std::vector<double>(n + 1, 0.0), std::vector<double>(n + 1, 0.0)};
    c.b[0] = 1.0;
    c.a[0] = 1.0;
    // An odd order has one real pole at position 1, taken as a first-order factor; the pairs then
    // start at position 2.
    const std::size_t odd = n % 2;
    if (odd) {
        multiply(c.b, -zeros[1].real(), 0.0);
        multiply(c.a, -poles[1].real(), 0.0);
    }
    for (std::size_t k = 1; 2 * k + odd <= n; ++k) {
        const Complex z1 = zeros[2 * k - 1 + odd];
        const Complex z2 = zeros[2 * k + odd];
        const Complex p1 = poles[2 * k - 1 + odd];
        const Complex p2 = poles[2 * k + odd];
        // For a conjugate pair: 1 - 2 Re(p) z^-1 + |p|^2 z^-2.
        multiply(c.b, -(z1 + z2).real(), (z1 * z2).real());
        multiply(c.a, -(p1 + p2).real(), (p1 * p2).real());
    }

    // The peak is searched at sampled frequencies just inside 0 and pi and at 249 points between.
    // Dividing b by it brings the largest sampled gain to 0 dB: a peak of 6.02 dB scales b by
    // about 0.5. A NaN reading loses the comparison and is ignored.
    double largest = -100.0;
    largest = std::max(largest, magnitudeDb(c.b, c.a, pi / 10000.0));
    for (int j = 1; j <= 249; ++j) {
        largest = std::max(largest, magnitudeDb(c.b, c.a, j * pi / 250.0));
    }
    largest = std::max(largest, magnitudeDb(c.b, c.a, pi - pi / 10000.0));
    const double scale = std::pow(10.0, -largest / 20.0);
    for (double& v : c.b) {
        v *= scale;
    }
    return c;
}

Eigen::MatrixXd wallFilterMatrix(int order, int ensemble, int type, int method, double fs,
                                 double f1, double f2, double ripple) {
    const IirCoefficients c = designIir(order, type, method, fs, f1, f2, ripple);
    const int n = std::max(order, 0);
    const int count = std::max(ensemble, 0);
    // Tested after the design, so an unknown type or method throws even for an empty ensemble.
    if (count == 0) {
        return Eigen::MatrixXd(0, 0);
    }

    // Controllable canonical state-space form.
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(n, n);
    Eigen::VectorXd B = Eigen::VectorXd::Zero(n);
    Eigen::RowVectorXd C(n);
    for (int k = 0; k < n; ++k) {
        A(0, k) = -c.a[static_cast<std::size_t>(k + 1)];
        if (k + 1 < n) {
            A(k + 1, k) = 1.0;
        }
        // The direct path D carries b[0], so its share b[0] a[k + 1] has to come out of the
        // state's output weights.
        C(k) = c.b[static_cast<std::size_t>(k + 1)] - c.b[0] * c.a[static_cast<std::size_t>(k + 1)];
    }
    if (n > 0) {
        B(0) = 1.0;
    }
    const double D = c.b[0];

    // Free response over the ensemble, and the projection onto it.
    Eigen::MatrixXd psi(count, n);
    // Row i becomes C A^i, the output at sample i that a starting state causes with no input.
    Eigen::RowVectorXd row = C;
    for (int i = 0; i < count; ++i) {
        psi.row(i) = row;
        row = row * A;
    }
    Eigen::MatrixXd P = Eigen::MatrixXd::Zero(count, count);
    if (n > 0) {
        // Least-squares projection onto the columns of psi. It needs at least as many samples as
        // the order, or gram is singular. With exactly as many, P is the identity and the final
        // matrix cancels to zero, apart from rounding.
        const Eigen::MatrixXd gram = psi.transpose() * psi;
        P = psi * gram.partialPivLu().inverse() * psi.transpose();
    }

    // Zero-state response: the impulse response on and below the diagonal.
    Eigen::MatrixXd G = Eigen::MatrixXd::Zero(count, count);
    for (int i = 0; i < count; ++i) {
        G(i, i) = D;
        for (int j = 0; j < i; ++j) {
            // Response at sample i to an impulse at sample j; for i = 2, j = 0 it is C A B. Later
            // inputs cannot affect earlier outputs, so the upper triangle stays 0.
            G(i, j) = n > 0 ? (C * power(A, i - 1 - j) * B)(0, 0) : 0.0;
        }
    }
    // P is symmetric, so this is (I - P) G: filter from a zero state, then remove everything a
    // starting state could have produced.
    return G - P.transpose() * G;
}

void WallFilter::generate(double cutoff) {
    // Tissue keeps the slow part below the cutoff; otherwise the high-pass keeps what lies above
    // it. Method 0 is Butterworth, so the ripple of 0 is never read.
    const bool lowPass = settings_.tissue;
    const Eigen::MatrixXd w =
        wallFilterMatrix(settings_.order, settings_.ensemble, lowPass ? 0 : 1, 0, settings_.prf,
                         lowPass ? 0.0 : cutoff, lowPass ? cutoff : 0.0, 0.0);
    // An ensemble of 0 or less arrives here as a 0 x 0 matrix and throws, as does one above 16.
    if (w.rows() == 0 || w.cols() == 0 || w.rows() > maxSize || w.cols() > maxSize) {
        throw makeRuntimeError("Matrix generated invalid size: ", w.rows(), " x ", w.cols(),
                               " with a max size of ", maxSize);
    }
    for (Eigen::Index i = 0; i < w.rows(); ++i) {
        for (Eigen::Index j = 0; j < w.cols(); ++j) {
            const double value = w(i, j);
            // Q14 holds -2 .. 1 (just under 2, but the filter never needs more than 1).
            if (value > 1.0 || value < -2.0) {
                throw makeRuntimeError("Matrix generated invalid value at (", i, ", ", j,
                                       "): ", value);
            }
            // Truncation goes towards zero: 1.0 becomes 16384 and -2.0 becomes -32768, the lowest
            // int16 value. NaN passes both range comparisons above and is stored as 0.
            const double scaled = std::trunc(value * 16384.0);
            // Rows are always 16 entries apart, whatever the ensemble: entry (1, 0) goes to index
            // 16 even for 8 samples.
            contents_[static_cast<std::size_t>(maxSize * i + j)] =
                std::isnan(scaled) ? std::int16_t{0} : static_cast<std::int16_t>(scaled);
        }
    }
}

std::map<std::string, std::int32_t> WallFilter::build(const sequence::CfiWfAcSection& cfiwfac) {
    index_ = -1;
    std::map<std::string, std::int32_t> indices;
    if (cfiwfac.empty()) {
        std::fill(contents_.begin(), contents_.end(), std::int16_t{0});
        return indices;
    }
    const auto& [id, info] = *cfiwfac.begin();
    indices.emplace(id, 0);
    index_ = 0;
    settings_ = info;
    generate(settings_.wf);
    return indices;
}

bool WallFilter::rebuild() {
    if (index_ == -1) {
        return false;
    }
    // Returns to the configured cutoff, because setCutoff does not store the frequency it was
    // given.
    generate(settings_.wf);
    return true;
}

bool WallFilter::setCutoff(double frequency) {
    // The negated comparison also refuses NaN. A refused frequency leaves the matrix untouched;
    // with a prf of 1000, 500 is still accepted.
    if (index_ == -1 || !(frequency >= 0.0) || frequency > settings_.prf / 2.0) {
        return false;
    }
    generate(frequency);
    return true;
}

} // namespace qov::table
