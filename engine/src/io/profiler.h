// Profiler of the local simulation: per-phase sums, maxima, histogram, worst ticks, text report and SVG chart.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/tick.h"

namespace quill {

inline constexpr size_t PERF_PHASE_COUNT = 14;
inline constexpr size_t PERF_HISTOGRAM_BUCKETS = 7;
inline constexpr size_t PERF_WORST_TICKS = 10;

// One small record per tick for the chart: the tick and whole microseconds of nine timings.
struct TickRecord {
    uint32_t tick = 0;
    uint32_t total_us = 0;
    uint32_t target_tracking_us = 0;
    uint32_t flow_fields_us = 0;
    uint32_t hold_positions_us = 0;
    uint32_t apply_movement_us = 0;
    uint32_t separation_us = 0;
    uint32_t combat_us = 0;
    uint32_t projectiles_us = 0;
    uint32_t commands_us = 0;
    bool operator==(const TickRecord&) const = default;
};

struct PerfReport {
    std::vector<TickRecord> tick_records;
    std::vector<TickSnapshot> worst_ticks;  // slowest first, at most 10
    std::array<TickDuration, PERF_PHASE_COUNT> phase_sums{};
    std::array<TickDuration, PERF_PHASE_COUNT> phase_maxima{};
    uint64_t total_flow_fields = 0;
    uint32_t ticks_recorded = 0;
    std::array<uint32_t, PERF_HISTOGRAM_BUCKETS> histogram{};

    void add_tick(const TickSnapshot& snap);
    // The report text, as print_report writes it.
    std::string report_text(double tps) const;
    // Writes the report to the standard output.
    void print_report(double tps) const;
    // The chart as one line of SVG text; empty when no tick was recorded.
    std::string svg_text(double tps) const;
    // Writes the chart through a temporary file (io/file_write.h), creating missing parent
    // folders. Returns the error with the system's reason, or nothing on success (also when
    // there are no records: then nothing is written). Once `cancel` is set it stops, removing
    // the temporary file.
    std::optional<std::string> export_svg(const std::string& path, double tps, const std::atomic<bool>* cancel = nullptr) const;
};

// The one-line text of a snapshot, without a line break.
std::string snapshot_line(const TickSnapshot& s);

// Conversions the report uses.
double duration_ms(TickDuration d);
uint32_t duration_us32(TickDuration d);  // wraps, exact below 71 minutes
uint64_t duration_us64(TickDuration d);
// Histogram bucket of a tick total.
size_t histogram_bucket(TickDuration total);

}  // namespace quill
