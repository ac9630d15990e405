// Profiler sums and report: durations are summed exactly, reported in milliseconds.
#include "io/profiler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/diagnostics.h"
#include "core/f32.h"
#include "core/strprintf.h"

namespace quill {
namespace {

// TickDuration keeps nanos below this value, and add relies on that to detect exactly one carry
// into the seconds.
constexpr uint32_t NANOS_PER_SEC = 1'000'000'000;

// Adding durations overflows only after 2^64 seconds: treat it as a broken program.
TickDuration add(TickDuration a, TickDuration b) {
    TickDuration r;
    // __builtin_add_overflow stores the wrapped sum in r.secs and returns true on overflow, so the
    // abort happens before any wrapped value can be used.
    if (__builtin_add_overflow(a.secs, b.secs, &r.secs)) {
        abort_with("overflow when adding durations\n");
    }
    uint32_t nanos = a.nanos + b.nanos;  // both below 10^9: no wrap
    // Example: {0, 999999999} + {1, 2} gives 1,000,000,001 ns, which becomes 1 ns and one carried
    // second, so the result is {2, 1}.
    if (nanos >= NANOS_PER_SEC) {
        nanos -= NANOS_PER_SEC;
        // The carried second can itself overflow when the seconds sum is already at the 64-bit
        // maximum.
        if (__builtin_add_overflow(r.secs, uint64_t{1}, &r.secs)) {
            abort_with("overflow when adding durations\n");
        }
    }
    r.nanos = nanos;
    return r;
}

// Compares seconds first and nanoseconds only on a tie. The comparison is strict, so equal
// durations are never greater; add_tick depends on this to refuse ties in the worst-tick list and
// to keep the first of equal maxima.
bool greater(TickDuration a, TickDuration b) {
    return a.secs != b.secs ? a.secs > b.secs : a.nanos > b.nanos;
}

// Index 0 is the tick total. The positions in this array are what add_tick's i == 9 check and
// report_text's ROWS table refer to: 9 is win check, and 10 to 13 are the four movement
// sub-phases.
std::array<TickDuration, PERF_PHASE_COUNT> phases_of(const TickSnapshot& s) {
    return {s.total_time, s.commands_time, s.resource_control_time, s.income_time,
            s.spawning_time, s.movement_time, s.separation_time, s.projectiles_time,
            s.combat_time, s.win_check_time, s.target_tracking_time, s.flow_fields_time,
            s.hold_positions_time, s.apply_movement_time};
}

// The exact nanosecond count is formed in 128 bits, so secs * 10^9 cannot overflow before the
// value becomes a double. It is used only for percentage shares, where only the ratio matters.
double nanos_total(TickDuration d) {
    const unsigned __int128 n = static_cast<unsigned __int128>(d.secs) * NANOS_PER_SEC + d.nanos;
    return static_cast<double>(n);
}

const std::string EQUALS_LINE(40, '=');
// Unlike EQUALS_LINE, this line carries its own two-space indent and its own line break.
const std::string DASH_LINE = "  " + std::string(60, '-') + "\n";
// Label i names the bucket that histogram_bucket returns for index i, so the two tables must stay
// the same length and in the same order.
constexpr const char* BUCKET_LABELS[PERF_HISTOGRAM_BUCKETS] = {"<0.5ms", "<1ms", "<2ms", "<5ms",
                                                               "<10ms", "<20ms", "20ms+"};

}  // namespace

// Works in floating point: {1, 500000000} gives (1 + 0.5) * 1000 = 1500.0.
double duration_ms(TickDuration d) {
    return (static_cast<double>(d.secs) + static_cast<double>(d.nanos) / 1e9) * 1000.0;
}

// secs is cut to 32 bits and the product wraps modulo 2^32. Sub-microsecond nanoseconds are
// dropped, so {0, 1999} gives 1.
uint32_t duration_us32(TickDuration d) {
    return static_cast<uint32_t>(d.secs) * 1'000'000u + d.nanos / 1000u;
}

uint64_t duration_us64(TickDuration d) { return d.secs * 1'000'000u + d.nanos / 1000u; }

// Bucket i holds totals below LIMITS[i] µs, after truncation to whole microseconds. For example,
// 1999 µs fails 500 and 1000 but passes 2000, so it lands in bucket 2. Anything from 20000 µs up
// falls through to the last bucket.
size_t histogram_bucket(TickDuration total) {
    static constexpr uint64_t LIMITS[] = {500, 1000, 2000, 5000, 10000, 20000};
    const uint64_t us = duration_us64(total);
    for (size_t i = 0; i < std::size(LIMITS); ++i)
        if (us < LIMITS[i]) return i;
    return PERF_HISTOGRAM_BUCKETS - 1;
}

// Each call counts one tick and updates every aggregate: the exact per-phase sums, the maxima, the
// histogram, the top-ten list and one chart record.
void PerfReport::add_tick(const TickSnapshot& snap) {
    ticks_recorded += 1;
    const auto phases = phases_of(snap);
    for (size_t i = 0; i < PERF_PHASE_COUNT; ++i) {
        phase_sums[i] = add(phase_sums[i], phases[i]);
        // i == 9 matches once per pass, so the flow-field count is added exactly once per tick.
        if (i == 9) total_flow_fields += snap.flow_fields_computed;  // between win check and target tracking
    }
    for (size_t i = 0; i < PERF_PHASE_COUNT; ++i)
        if (greater(phases[i], phase_maxima[i])) phase_maxima[i] = phases[i];
    histogram[histogram_bucket(snap.total_time)] += 1;

    const bool full = worst_ticks.size() >= PERF_WORST_TICKS;
    // Until ten ticks are kept, every tick enters. After that, a tick enters only if it is
    // strictly slower than the current tenth, which is the last entry because the list is sorted
    // slowest first.
    if (!full || greater(snap.total_time, worst_ticks[PERF_WORST_TICKS - 1].total_time)) {
        worst_ticks.push_back(snap);
        // The stable sort with a strict comparison keeps ties in arrival order. A newly appended
        // tick that equals an existing one therefore stays below it.
        std::stable_sort(worst_ticks.begin(), worst_ticks.end(),
                         [](const TickSnapshot& a, const TickSnapshot& b) { return greater(a.total_time, b.total_time); });
        // After an admission the list can hold eleven entries, so the fastest one is dropped.
        if (worst_ticks.size() > PERF_WORST_TICKS) worst_ticks.resize(PERF_WORST_TICKS);
    }

    // The braces fill fields by position, so this order must match TickRecord's declaration. Every
    // value is truncated to whole microseconds and wraps at 32 bits.
    tick_records.push_back(TickRecord{snap.tick, duration_us32(snap.total_time),
                                      duration_us32(snap.target_tracking_time),
                                      duration_us32(snap.flow_fields_time),
                                      duration_us32(snap.hold_positions_time),
                                      duration_us32(snap.apply_movement_time),
                                      duration_us32(snap.separation_time),
                                      duration_us32(snap.combat_time),
                                      duration_us32(snap.projectiles_time),
                                      duration_us32(snap.commands_time)});
}

std::string PerfReport::report_text(double tps) const {
    // Returning here keeps the later divisions by the tick count from dividing by zero.
    if (ticks_recorded == 0) return "[PerfReport] No ticks recorded.\n";
    // The budget is in milliseconds per tick; 24 TPS gives 41.67 ms.
    const double budget = 1000.0 / tps;
    const double n = static_cast<double>(ticks_recorded);
    const TickDuration total_sum = phase_sums[0];
    const double total_nanos = nanos_total(total_sum);

    std::string out = "\n" + EQUALS_LINE + "\n PERFORMANCE REPORT\n" + EQUALS_LINE + "\n";
    // The tick rate shows through sat_cast, so 23.9 TPS prints as 23 while the budget still uses
    // 23.9 (41.84 ms).
    out += strprintf(" Ticks:  %u  |  Game time: %.1fs  |  Budget: %.2fms/tick (%u TPS)\n", ticks_recorded,
               duration_ms(total_sum) / 1000.0, budget, sat_cast<uint32_t>(tps));
    out += strprintf(" Avg flow fields computed/tick: %.2f\n", static_cast<double>(total_flow_fields) / n);
    out += "\n";
    out += strprintf("  %-18s  %12s  %12s  %14s\n", "Subsystem", "Avg/tick", "Max", "% of tick");
    out += DASH_LINE;
    // The average is the phase sum divided by the tick count. The share is phase nanoseconds over
    // total nanoseconds, and it is 0 when the total is zero. Example: a 1 ms movement phase in a
    // 1.5 ms tick gives 66.7%.
    auto row = [&](const char* name, size_t phase) {
        const double share = total_nanos == 0.0 ? 0.0 : nanos_total(phase_sums[phase]) / total_nanos * 100.0;
        return strprintf("  %-18s  avg %7.3fms  max %7.3fms  %5.1f%% of tick\n", name,
                   duration_ms(phase_sums[phase]) / n, duration_ms(phase_maxima[phase]), share);
    };
    out += row("Total", 0);
    out += DASH_LINE;
    // Phase indices follow phases_of, but the display order differs. The movement sub-phases 10 to
    // 13 print indented right after Movement, and the phases from Separation onward follow them.
    static constexpr struct { const char* name; size_t phase; } ROWS[] = {
        {"Commands", 1}, {"Resource control", 2}, {"Income", 3}, {"Spawning", 4}, {"Movement", 5},
        {"  target tracking", 10}, {"  flow fields", 11}, {"  hold positions", 12},
        {"  apply movement", 13}, {"Separation", 6}, {"Projectiles", 7}, {"Combat", 8}, {"Win check", 9},
    };
    for (const auto& r : ROWS) out += row(r.name, r.phase);

    out += "\n  Tick time distribution:\n";
    uint32_t most = *std::max_element(histogram.begin(), histogram.end());
    if (most == 0) most = 1;
    for (size_t b = 0; b < PERF_HISTOGRAM_BUCKETS; ++b) {
        // Bars scale to the fullest bucket, which gets 30 '#'; a bucket with half that count gets
        // round(15.0) = 15.
        const size_t bar = static_cast<size_t>(std::round(static_cast<double>(histogram[b]) / most * 30.0));
        out += strprintf("  %6s  %5u (%5.1f%%)  %s\n", BUCKET_LABELS[b], histogram[b],
                   static_cast<double>(histogram[b]) / n * 100.0, std::string(bar, '#').c_str());
    }

    // The heading prints the kept count, so fewer than ten ticks gives a smaller number.
    out += strprintf("\n  Worst %zu ticks:\n", worst_ticks.size());
    for (const TickSnapshot& s : worst_ticks) {
        out += strprintf("  tick %6u  total %7.3fms  [move:%.3f sep:%.3f combat:%.3f proj:%.3f cmd:%.3f ff:%u]\n",
                   s.tick, duration_ms(s.total_time), duration_ms(s.movement_time),
                   duration_ms(s.separation_time), duration_ms(s.combat_time),
                   duration_ms(s.projectiles_time), duration_ms(s.commands_time), s.flow_fields_computed);
    }
    out += EQUALS_LINE + "\n";
    return out;
}

void PerfReport::print_report(double tps) const {
    const std::string text = report_text(tps);
    // The header says this writes to standard output, and it uses exactly report_text's string.
    report_out(text);
}

// Only entries 0 and 1 of the per-player arrays are printed. Counts are cast to unsigned long long
// so that they match %llu whatever their declared width.
std::string snapshot_line(const TickSnapshot& s) {
    return strprintf("Tick %5u | Units: %4llu (P1:%4llu P2:%4llu) Proj: %3llu Stars: %llu Items: %llu | "
               "Buildings: P1:%llu P2:%llu | Hem: P1:%6d P2:%6d | FF:%u/%llu | Tick: %8.2fms "
               "[cmd:%.2f res_ctrl:%.2f income:%.2f spawn:%.2f move:%.2f sep:%.2f proj:%.2f combat:%.2f win:%.2f]",
               s.game_tick, static_cast<unsigned long long>(s.total_units),
               static_cast<unsigned long long>(s.units_per_player[0]),
               static_cast<unsigned long long>(s.units_per_player[1]),
               static_cast<unsigned long long>(s.projectile_count),
               static_cast<unsigned long long>(s.star_count), static_cast<unsigned long long>(s.item_count),
               static_cast<unsigned long long>(s.buildings_per_player[0]),
               static_cast<unsigned long long>(s.buildings_per_player[1]), s.resources[0], s.resources[1],
               s.flow_fields_computed, static_cast<unsigned long long>(s.flow_field_cache_size),
               duration_ms(s.total_time), duration_ms(s.commands_time), duration_ms(s.resource_control_time),
               duration_ms(s.income_time), duration_ms(s.spawning_time), duration_ms(s.movement_time),
               duration_ms(s.separation_time), duration_ms(s.projectiles_time), duration_ms(s.combat_time),
               duration_ms(s.win_check_time));
}

}  // namespace quill
