#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"  // lanes: see common/lanes.hpp
#endif
#include "unit_root/product_sums.hpp"

#include <algorithm>
#include <utility>

#include "common/lanes.hpp"


namespace cpp_core {
namespace {

using lanes::Doubles;
constexpr std::size_t kWidth = lanes::kWidth;
static_assert(kWindowPadding == kWidth - 1, "a request's last vector may reach past its lanes");

// A pass over the rows sums up to kMaxRequests requests of one vector count.
// Its accumulators stay in registers: with the loads that feed them they
// must fit the sixteen vector registers.
constexpr std::size_t kMaxRequests = 4;
constexpr std::size_t kMaxVectors = 6;
constexpr std::size_t kMaxAccumulators = 12;

std::size_t vectors_of(const ProductSums& request) {
    return (request.lanes + kWidth - 1) / kWidth;
}

// How many of vector c's lanes are the request's own.
std::ptrdiff_t lanes_of(const ProductSums& request, std::size_t c) {
    return static_cast<std::ptrdiff_t>(std::min(kWidth, request.lanes - c * kWidth));
}

// One pass for R requests of C vectors each. The R·C sums are independent,
// so the adder is kept busy although each of them is sequential. With
// kPartial, *partial is advanced too.
template <std::size_t R, std::size_t C, bool kPartial>
[[gnu::always_inline]] inline void sum_pass(const ProductSums* requests, std::size_t rows,
                                            PartialSums* partial) {
    if constexpr (R * C <= kMaxAccumulators) {
        const double* factor[R];
        const double* window[R];
        for (std::size_t a = 0; a < R; ++a) {
            factor[a] = requests[a].factor;
            window[a] = requests[a].window;
        }
        Doubles acc[R][C];  // carrying on from the sums held
        for (std::size_t a = 0; a < R; ++a) {
            for (std::size_t c = 0; c < C; ++c) {
                const std::size_t first = c * kWidth;
                acc[a][c] = lanes::load_first(requests[a].out + first, lanes_of(requests[a], c));
            }
        }
        PartialSums running = kPartial ? *partial : PartialSums{nullptr};
        for (std::size_t r = 0; r < rows; ++r) {
            if constexpr (kPartial) running.add(running.series[r]);
            // Unrolled whole, or the accumulators would live in memory.
#pragma GCC unroll 16
            for (std::size_t a = 0; a < R; ++a) {
                const Doubles f = lanes::broadcast(factor[a][r]);
#pragma GCC unroll 16
                for (std::size_t c = 0; c < C; ++c) {
                    acc[a][c] += f * lanes::load(window[a] + r + c * kWidth);
                }
            }
        }
        if constexpr (kPartial) *partial = running;
        for (std::size_t a = 0; a < R; ++a) {
            for (std::size_t c = 0; c < C; ++c) {
                lanes::store(requests[a].out + c * kWidth, acc[a][c], lanes_of(requests[a], c));
            }
        }
    }
}

// Calls sum_pass<count, vectors, kPartial>, a direct call that inlines into
// each clone.
template <bool kPartial, std::size_t... I>
[[gnu::always_inline]] inline void dispatch(const ProductSums* requests, std::size_t count,
                                            std::size_t vectors, std::size_t rows,
                                            PartialSums* partial, std::index_sequence<I...>) {
    (void)((count == I / kMaxVectors + 1 && vectors == I % kMaxVectors + 1 &&
            (sum_pass<I / kMaxVectors + 1, I % kMaxVectors + 1, kPartial>(requests, rows,
                                                                           partial),
             true)) ||
           ...);
}

CPP_CORE_LANE_CLONES
void sum_group(const ProductSums* requests, std::size_t count, std::size_t vectors,
               std::size_t rows, PartialSums* partial) {
    constexpr auto kShapes = std::make_index_sequence<kMaxRequests * kMaxVectors>();
    if (partial) {
        dispatch<true>(requests, count, vectors, rows, partial, kShapes);
    } else {
        dispatch<false>(requests, count, vectors, rows, partial, kShapes);
    }
}

// Two vectors of partial sums, added pairwise at the end, then the rows
// left over one by one.
template <class Term>
[[gnu::always_inline]] inline double reduce(std::size_t count, const Term& term) {
    constexpr std::size_t kStep = 2 * kWidth;
    Doubles first = {};
    Doubles second = {};
    std::size_t r = 0;
    for (; r + kStep <= count; r += kStep) {
        first += term(r);
        second += term(r + kWidth);
    }
    const Doubles both = first + second;
    double total = (both[0] + both[1]) + (both[2] + both[3]);
    for (; r < count; ++r) total += term.scalar(r);
    return total;
}

struct Products {
    const double* a;
    const double* b;
    [[gnu::always_inline]] Doubles operator()(std::size_t r) const {
        return lanes::load(a + r) * lanes::load(b + r);
    }
    [[gnu::always_inline]] double scalar(std::size_t r) const { return a[r] * b[r]; }
};

struct Values {
    const double* a;
    [[gnu::always_inline]] Doubles operator()(std::size_t r) const { return lanes::load(a + r); }
    [[gnu::always_inline]] double scalar(std::size_t r) const { return a[r]; }
};

}  // namespace

CPP_CORE_LANE_CLONES
double dot(const double* a, const double* b, std::size_t count) noexcept {
    return reduce(count, Products{a, b});
}

CPP_CORE_LANE_CLONES
double sum(const double* a, std::size_t count) noexcept { return reduce(count, Values{a}); }

void ProductSumPasses::plan(const ProductSums* requests, std::size_t count) {
    // Long requests are cut into pieces that a pass can hold. A pass takes
    // pieces of one vector count only, since a piece's window may not be
    // read beyond its own vectors: the pieces are ordered by vector count,
    // most first, and otherwise as they come.
    constexpr std::size_t kMaxLanes = kMaxVectors * kWidth;
    pieces_.clear();
    for (std::size_t vectors = kMaxVectors; vectors > 0; --vectors) {
        for (const ProductSums* request = requests; request != requests + count; ++request) {
            for (std::size_t first = 0; first < request->lanes; first += kMaxLanes) {
                const ProductSums piece{request->factor, request->window + first,
                                        std::min(kMaxLanes, request->lanes - first),
                                        request->out + first};
                if (vectors_of(piece) == vectors) pieces_.push_back(piece);
            }
        }
    }
    passes_.clear();
    for (std::size_t first = 0; first < pieces_.size();) {
        const std::size_t vectors = vectors_of(pieces_[first]);
        const std::size_t most = std::min(kMaxRequests, kMaxAccumulators / vectors);
        std::size_t end = first + 1;
        while (end < pieces_.size() && end - first < most && vectors_of(pieces_[end]) == vectors) {
            ++end;
        }
        passes_.push_back({first, end - first, vectors});
        first = end;
    }
}

void ProductSumPasses::add_rows(std::size_t rows, PartialSums* partial) const {
    for (const Pass& pass : passes_) {
        PartialSums* const carried = pass.first == 0 ? partial : nullptr;
        sum_group(pieces_.data() + pass.first, pass.count, pass.vectors, rows, carried);
    }
}

}  // namespace cpp_core
