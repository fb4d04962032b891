#include "implied_vol/normalised_black.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

#include "common/horner.hpp"
#include "implied_vol/special_functions.hpp"

namespace cpp_core::implied_vol {
namespace {

// Upper ends of the bands of v = −h − t + 2ε^(1/16) + ½; band j truncates the
// asymptotic series after order 16 − j.
constexpr double kOrderBands[] = {12.347, 12.958, 13.729, 14.718, 16.016, 17.769,
                                  20.221, 23.816, 29.419, 38.93,  57.171, 99.347};
constexpr int kMaxAsymptoticOrder = 16;

// P_k(r) = 2·(−1)^k·(2k − 1)!!·Σ_i C(2k + 1, 2i + 1)·r^i for k = 0 … 16, row
// k holding the k + 1 coefficients of P_k in ascending powers of r.
constexpr double kAsymptoticCoefficients[] = {
    2.0,
    -6.0, -2.0,
    30.0, 60.0, 6.0,
    -210.0, -1050.0, -630.0, -30.0,
    1890.0, 17640.0, 26460.0, 7560.0, 210.0,
    -20790.0, -311850.0, -873180.0, -623700.0, -103950.0, -1890.0,
    270270.0, 5945940.0, 26756730.0, 35675640.0, 14864850.0, 1621620.0, 20790.0,
    -4054050.0, -122972850.0, -811620810.0, -1739187450.0, -1352701350.0, -368918550.0,
    -28378350.0, -270270.0,
    68918850.0, 2756754000.0, 25086461400.0, 78843164400.0, 98553955500.0, 50172922800.0,
    9648639000.0, 551350800.0, 4054050.0,
    -1309458150.0, -66782365650.0, -801388387800.0, -3472683013800.0, -6366585525300.0,
    -5209024520700.0, -1869906238200.0, -267129462600.0, -11785123350.0, -68918850.0,
    27498621150.0, 1741579339500.0, 26646163894350.0, 152263793682000.0, 384889034029500.0,
    461866840835400.0, 266461638943500.0, 71056437051600.0, 7837107027750.0, 274986211500.0,
    1309458150.0,
    -632468286450.0, -48700058056650.0, -925301103076350.0, -6741479465270550.0,
    -2.24715982175685e+16, -3.71802806872497e+16, -3.14602375045959e+16, -1.34829589305411e+16,
    -2775903309229050.0, -243500290283250.0, -6957151150950.0, -27498621150.0,
    15811707161250.0, 1454677058835000.0, 3.36030400590885e+16, 3.04027505296515e+17,
    1.2921168975101888e+18, 2.81916414002223e+18, 3.289024830025935e+18, 2.067387036016302e+18,
    6.840618869171588e+17, 1.12010133530295e+17, 8000723823592500.0, 189740485935000.0,
    632468286450.0,
    -426916093353750.0, -4.624924344665625e+16, -1.2764791191277125e+18, -1.4041270310404837e+19,
    -7.410670441602553e+19, -2.0615137773912556e+20, -3.171559657525009e+20,
    -2.7486850365216742e+20, -1.3339206794884596e+20, -3.5103175776012095e+19,
    -4.680423436801613e+18, -2.774954606799375e+17, -5549909213598750.0, -15811707161250.0,
    1.238056670725875e+16, 1.5599514051146025e+18, 5.069842066622458e+19, 6.66322100184666e+20,
    4.275566809518273e+21, 1.477013988742676e+22, 2.8972197471490954e+22, 3.311108282456109e+22,
    2.215520983114014e+22, 8.551133619036546e+21, 1.8323857755078313e+21, 2.0279368266489833e+20,
    1.0139684133244916e+19, 1.733279339016225e+17, 426916093353750.0,
    -3.8379756792502125e+17, -5.565064734912808e+19, -2.1035944697970415e+21,
    -3.2555628699239928e+22, -2.4959315336083945e+23, -1.0482912441155257e+24,
    -2.553529953614742e+24, -3.720857932410053e+24, -3.283109940361811e+24,
    -1.747152073525876e+24, -5.4910493739384675e+23, -9.766688609771979e+22,
    -9.11557603578718e+21, -3.8955453144389655e+20, -5.756963518875318e+18,
    -1.238056670725875e+16,
    1.26653197415257e+19, 2.093999530598916e+21, 9.108897958105285e+22, 1.6396016324589512e+24,
    1.4801959181921086e+25, 7.427892244018582e+25, 2.199798856882426e+26, 3.9805884076920094e+26,
    4.478161958653511e+26, 3.142569795546323e+26, 1.36178024473674e+26, 3.5524702036610607e+25,
    5.328705305491592e+24, 4.250819047115799e+23, 1.570499647949187e+22, 2.026451158644112e+20,
    3.8379756792502125e+17,
};
static_assert(std::size(kAsymptoticCoefficients) ==
              (kMaxAsymptoticOrder + 1) * (kMaxAsymptoticOrder + 2) / 2);

}  // namespace

double asymptotic_series(double h, double t) noexcept {
    const double v = ((-h - t) + 2 * kEpsilonRoot16) + 0.5;
    // A NaN v is below no band end, so it takes the lowest order.
    const auto bands_below = std::upper_bound(std::begin(kOrderBands), std::end(kOrderBands), v) -
                             std::begin(kOrderBands);
    const int order = kMaxAsymptoticOrder - static_cast<int>(bands_below);

    const double e = (h - t) * (h + t);
    const double f = (h / e) * (h / e);
    const double r = (t / h) * (t / h);
    // Horner's rule in f over the P_k(r), each itself evaluated by Horner's rule.
    const auto p = [r](int k) {
        const double* row = kAsymptoticCoefficients + k * (k + 1) / 2;
        return horner(row, static_cast<std::size_t>(k) + 1, r);
    };
    double sum = p(order);
    for (int k = order - 1; k >= 0; --k) sum = sum * f + p(k);
    return (t / e) * sum;
}

double short_time_series(double h, double t) noexcept {
    const double y = mills_companion(h);
    const double a = h * h;
    const double w = t * t;
    // Multiplying by the rounded reciprocals of the denominators rather than
    // dividing keeps six divisions off the divider that the solver waits on.
    const double t1 = ((a + 3) * y - 1) * (1.0 / 3);
    const double t2 = (((a + 10) * a + 15) * y - (a + 7)) * (1.0 / 60);
    const double t3 = ((((a + 21) * a + 105) * a + 105) * y - ((a + 18) * a + 57)) * (1.0 / 2520);
    const double t4 = (((((a + 36) * a + 378) * a + 1260) * a + 945) * y -
                       (((a + 33) * a + 285) * a + 561)) *
                      (1.0 / 181440);
    const double t5 = ((((((a + 55) * a + 990) * a + 6930) * a + 17325) * a + 10395) * y -
                       ((((a + 52) * a + 840) * a + 4680) * a + 6555)) *
                      (1.0 / 19958400);
    const double t6 =
        (((((((a + 78) * a + 2145) * a + 25740) * a + 135135) * a + 270270) * a + 135135) * y -
         (((((a + 75) * a + 1926) * a + 20370) * a + 82845) * a + 89055)) *
        (1.0 / 3113510400);
    return t * (2 * y + w * (t1 + w * (t2 + w * (t3 + w * (t4 + w * (t5 + w * t6))))));
}

double erfc_form_price(double x, double s) noexcept {
    const double t = 0.5 * s;
    const double h = x / s;
    const double q1 = (t + h) * (-kInvSqrt2);
    const double q2 = (h - t) * (-kInvSqrt2);
    const double gaussian = std::exp((t * t + h * h) * (-0.5));
    // From 0.46875 up, erfc(q)·e^(±x/2) is formed as erfcx(q)·G: one Gaussian
    // factor in place of two exponentials that would underflow or overflow.
    double difference;
    if (q1 < 0.46875) {
        const double second = q2 < 0.46875 ? erfc_rational(q2) * std::exp(-0.5 * x)
                                           : erfcx_rational(q2) * gaussian;
        difference = erfc_rational(q1) * std::exp(0.5 * x) - second;
    } else {
        const double x1 = erfcx_rational(q1);
        difference = q2 < 0.46875 ? x1 * gaussian - erfc_rational(q2) * std::exp(-0.5 * x)
                                  : (x1 - erfcx_rational(q2)) * gaussian;
    }
    const double half = 0.5 * difference;
    return half < 0 ? 0 : half;
}

}  // namespace cpp_core::implied_vol
