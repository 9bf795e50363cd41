/*
 * Collects the results of the benchmark library into rows and prints them as one aligned table
 * when the run ends. Two registries, of baselines and of held-back benchmarks, are filled by the
 * Add functions and read later: the first when the finished rows are compared, the second when a
 * full run is asked for. Each reported run becomes a row with a rate per wall second; only after
 * the last run are rows linked to their baselines, sorted and printed. That order matters, because
 * the links are pointers into the row vector.
 */
#include "bench/BenchTable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The baseline named for each benchmark, by name.
std::map<std::string, std::string>& Baselines() {
    // Built on first use, so a registration made during static initialization in another source
    // file finds the map ready whatever the initialization order.
    static std::map<std::string, std::string> baselines;
    return baselines;
}

// A benchmark the library does not know about until RegisterFullRunBenchmarks hands it over;
// configure then sets its arguments and options.
struct FullRunBenchmark {
    std::string name;
    BenchFunction function;
    std::function<void(benchmark::internal::Benchmark*)> configure;
};

std::vector<FullRunBenchmark>& FullRunBenchmarks() {
    static std::vector<FullRunBenchmark> benchmarks;
    return benchmarks;
}

// What the figure of a row counts.
enum class Rate { Bytes, Items, Runs };

// The word units start with a space to stand apart from a prefix, as in "M items/s", while bytes
// join it, as in "MB/s". Columns drops the space when there is no prefix.
const char* BaseUnit(Rate rate) {
    switch (rate) {
    case Rate::Bytes:
        return "B/s";
    case Rate::Items:
        return " items/s";
    case Rate::Runs:
        return " runs/s";
    }
    return "";
}

// A number with four significant digits at most, without an exponent.
std::string Number(double value) {
    // Fewer decimals as the value grows: 1.5 gives "1.500", 45.678 gives "45.68" and 123.456 gives
    // "123.5".
    char text[32];
    const int decimals = value >= 100 ? 1 : value >= 10 ? 2 : 3;
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The format must consume exactly one double; text beyond 63 characters is cut off.
std::string Printf(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

class BenchTableReporter final : public benchmark::BenchmarkReporter {
public:
    // The name of the benchmark that last ran shows on the terminal of the table (stdout), which
    // scripts/bench keeps apart from what the benchmarks' code writes to stderr.
    BenchTableReporter() : m_progress(isatty(STDOUT_FILENO) != 0) {}

    // Only stores the heading, which PrintTable writes above the table; returning true lets the
    // library go on with the run.
    bool ReportContext(const Context& context) override {
        m_context = "vp_bench: " + std::to_string(context.cpu_info.num_cpus) + " CPUs at " +
                    Printf("%.0f", context.cpu_info.cycles_per_second / 1e6) + " MHz";
        if (!context.cpu_info.load_avg.empty()) {
            m_context += ", load";
            for (const double load : context.cpu_info.load_avg) {
                m_context += ' ';
                m_context += Printf("%.2f", load);
            }
        }
        return true;
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions the library also reports aggregates such as the mean and the
            // deviation. They carry the same run name, so letting them through would overwrite the
            // median's row.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") {
                continue;
            }
            Take(run);
            if (m_progress) {
                // Return to the start of the line and erase it, so that a shorter name leaves
                // nothing of a longer one behind.
                std::fprintf(stdout, "\r\033[K%s", run.run_name.str().c_str());
                std::fflush(stdout);
            }
        }
    }

    void Finalize() override {
        if (m_progress) {
            std::fprintf(stdout, "\r\033[K");
            std::fflush(stdout);
        }
        // Has to come before printing, since it sets the baseline links and extends the notes that
        // the table shows.
        CompareWithBaselines();
        PrintTable();
    }

private:
    struct Row {
        std::string name;   // The whole name, as the run reports it.
        std::string family; // The benchmark's name.
        std::string args;   // Arguments and threads: what an instance is matched by.
        int64_t familyIndex = 0;
        int64_t instanceIndex = 0;
        bool failed = false;
        bool wall = false;
        Rate rate = Rate::Runs;
        double figure = 0.0;
        std::string note;
        // Points into m_rows, so it is set only once no more rows will be added; growth of the
        // vector would leave it dangling.
        const Row* baseline = nullptr;
    };

    // Adds the run's row, or replaces the row of the same name (repetitions: the median wins).
    void Take(const Run& run) {
        Row row;
        row.name = run.run_name.str();
        row.family = run.run_name.function_name;
        row.args = run.run_name.args + "/" + run.run_name.threads;
        row.familyIndex = run.family_index;
        row.instanceIndex = run.per_family_instance_index;
        row.wall = run.run_name.time_type.starts_with("real_time") ||
                   run.run_name.time_type.starts_with("manual_time");
        // A failed run keeps its row, with the error as its note, but its counters are not read.
        if (run.error_occurred) {
            row.failed = true;
            row.note = "error: " + run.error_message;
        } else {
            SetFigure(run, row);
        }
        for (Row& existing : m_rows) {
            if (existing.name == row.name) {
                existing = std::move(row);
                return;
            }
        }
        m_rows.push_back(std::move(row));
    }

    static void SetFigure(const Run& run, Row& row) {
        // The library divides the rate counters by the seconds it measured: the main thread's
        // CPU time unless the benchmark measures wall time. Every figure here is per second of
        // wall time, so that a benchmark whose work runs on other threads (or waits) is not
        // flattered by the main thread's idle CPU.
        const double wallFactor = row.wall || run.real_accumulated_time <= 0
                                      ? 1.0
                                      : run.cpu_accumulated_time / run.real_accumulated_time;
        // A plain counter passes unchanged. For 100 items in 0.5 s of CPU and 2 s of wall time the
        // library reports 200 per second; the factor 0.25 makes that 50. An inverted rate is
        // seconds per item, so 0.005 is divided instead and becomes 0.02.
        const auto perWallSecond = [&](const benchmark::Counter& counter) {
            return (counter.flags & benchmark::Counter::kIsRate) == 0 ? counter.value
                   : (counter.flags & benchmark::Counter::kInvert) != 0
                       ? counter.value / wallFactor
                       : counter.value * wallFactor;
        };
        const auto bytes = run.counters.find("bytes_per_second");
        const auto items = run.counters.find("items_per_second");
        // Bytes win over items when a benchmark reports both; the item rate then appears nowhere,
        // as the note skips both names.
        if (bytes != run.counters.end()) {
            row.rate = Rate::Bytes;
            row.figure = perWallSecond(bytes->second);
        } else if (items != run.counters.end()) {
            row.rate = Rate::Items;
            row.figure = perWallSecond(items->second);
        } else {
            row.rate = Rate::Runs;
            // Already per second of wall time, so no factor applies; a run without measured time
            // shows 0 instead of dividing by zero.
            row.figure = run.real_accumulated_time > 0
                             ? static_cast<double>(run.iterations) / run.real_accumulated_time
                             : 0.0;
        }
        row.note = run.report_label;
        for (const auto& [name, counter] : run.counters) {
            if (name != "bytes_per_second" && name != "items_per_second") {
                row.note +=
                    (row.note.empty() ? "" : ", ") + name + " " + Number(perWallSecond(counter));
            }
        }
    }

    // The first registered instance of `family` that ran.
    const Row* FirstOf(const std::string& family) const {
        // Takes the lowest registration index, not the first row, because runs may come in another
        // order. The result is null when no instance of the family ran, for example because a
        // filter left it out.
        const Row* first = nullptr;
        for (const Row& row : m_rows) {
            if (row.family == family &&
                (first == nullptr || std::pair(row.familyIndex, row.instanceIndex) <
                                         std::pair(first->familyIndex, first->instanceIndex))) {
                first = &row;
            }
        }
        return first;
    }

    // Prefers the baseline's instance with equal arguments and falls back to its first instance. A
    // family named as its own baseline is a growth series: with arguments 1000 and 10000, the
    // second row is compared with the first.
    void CompareWithBaselines() {
        for (Row& row : m_rows) {
            const auto named = Baselines().find(row.family);
            if (named == Baselines().end()) {
                continue;
            }
            const Row* baseline = nullptr;
            // Within its own family a row would match itself by arguments, so this search is
            // skipped.
            if (named->second != row.family) {
                for (const Row& candidate : m_rows) {
                    if (candidate.family == named->second && candidate.args == row.args) {
                        baseline = &candidate;
                        break;
                    }
                }
            }
            if (baseline == nullptr) {
                baseline = FirstOf(named->second);
            }
            // Either the baseline did not run, or this row is the first of its own series and has
            // nothing to be compared with.
            if (baseline == nullptr || baseline == &row) {
                continue;
            }
            row.baseline = baseline;
            row.note += (row.note.empty() ? "vs " : ", vs ") + baseline->name;
        }
    }

    // Figure, unit and baseline of a row, the baseline in the row's unit.
    static void Columns(const Row& row, std::string cells[5]) {
        // The caller provides five strings; those not set here stay empty and print as blank
        // cells.
        cells[0] = row.name;
        if (row.failed) {
            return;
        }
        static const std::pair<double, const char*> kPrefixes[] = {
            {1e12, "T"}, {1e9, "G"}, {1e6, "M"}, {1e3, "k"}, {1, ""}};
        double scale = 1;
        const char* prefix = "";
        // The largest factor not above the figure wins: 2500000 becomes 2.500 with "M". A figure
        // below 1 matches none and keeps scale 1 without a prefix.
        for (const auto& [factor, name] : kPrefixes) {
            if (row.figure >= factor) {
                scale = factor;
                prefix = name;
                break;
            }
        }
        cells[1] = Number(row.figure / scale);
        std::string unit = prefix;
        unit += BaseUnit(row.rate);
        if (unit.front() == ' ') {
            unit.erase(0, 1);
        }
        cells[2] = unit;
        const Row* base = row.baseline;
        // A ratio needs two successful rows that count the same thing and a divisor above zero;
        // otherwise only the note names the baseline. The row's scale is used for both: 2e9
        // against 8e8 bytes shows 2.000, 0.800 and 2.50x, so above 1 the row is faster.
        if (base != nullptr && !base->failed && base->rate == row.rate && base->figure > 0) {
            cells[3] = Number(base->figure / scale);
            cells[4] = Printf("%.2fx", row.figure / base->figure);
        }
    }

    void PrintTable() {
        // In the order of registration, whatever order the runs took; the instances a full run
        // adds (registered last) join the other rows of their benchmark.
        std::map<std::string, int64_t> firstIndex;
        for (const Row& row : m_rows) {
            // Keeps the lowest index seen for a family: with indices 3 and 40 under one name, both
            // groups sort at 3, and the rows of 3 come first.
            const auto [it, added] = firstIndex.emplace(row.family, row.familyIndex);
            if (!added) {
                it->second = std::min(it->second, row.familyIndex);
            }
        }
        std::vector<const Row*> order;
        for (const Row& row : m_rows) {
            order.push_back(&row);
        }
        std::stable_sort(order.begin(), order.end(), [&](const Row* a, const Row* b) {
            const int64_t familyA = firstIndex[a->family];
            const int64_t familyB = firstIndex[b->family];
            if (familyA != familyB) {
                return familyA < familyB;
            }
            return std::pair(a->familyIndex, a->instanceIndex) <
                   std::pair(b->familyIndex, b->instanceIndex);
        });
        constexpr int kColumns = 5;
        const char* const headers[kColumns] = {"benchmark", "figure", "unit", "baseline", "ratio"};
        std::vector<std::array<std::string, kColumns>> cells(order.size());
        size_t widths[kColumns];
        for (int c = 0; c < kColumns; ++c) {
            // Starting from the header and only growing, a width is never below the size of a
            // cell, so the subtraction for the padding cannot wrap around.
            widths[c] = std::string(headers[c]).size();
        }
        for (size_t i = 0; i < order.size(); ++i) {
            Columns(*order[i], cells[i].data());
            for (int c = 0; c < kColumns; ++c) {
                widths[c] = std::max(widths[c], cells[i][c].size());
            }
        }
        std::FILE* out = stdout;
        std::fprintf(out, "%s\n\n", m_context.c_str());
        auto line = [&](const std::string* row, const std::string& note) {
            // The name and the unit read from the left, the numbers from the right.
            std::string text;
            for (int c = 0; c < kColumns; ++c) {
                const std::string padding(widths[c] - row[c].size(), ' ');
                const bool left = c == 0 || c == 2;
                text += left ? row[c] + padding : padding + row[c];
                text += "  ";
            }
            text += note;
            // Rows without a note would otherwise end in padding and column gaps.
            while (!text.empty() && text.back() == ' ') {
                text.pop_back();
            }
            std::fprintf(out, "%s\n", text.c_str());
        };
        const std::string head[kColumns] = {headers[0], headers[1], headers[2], headers[3],
                                            headers[4]};
        line(head, "note");
        for (size_t i = 0; i < order.size(); ++i) {
            line(cells[i].data(), order[i]->note);
        }
        std::fflush(out);
    }

    // False when stdout is redirected, which keeps the erase sequences out of the saved table.
    bool m_progress;
    std::string m_context;
    std::vector<Row> m_rows;
};

} // namespace

bool AddBenchBaseline(const char* family, BenchFunction /*familyFunction*/, const char* baseline,
                      BenchFunction /*baselineFunction*/) {
    // A later call for the same family replaces its baseline. Both names must equal the function
    // name that the library reports, without arguments, or the lookup finds nothing.
    Baselines()[family] = baseline;
    return true;
}

bool AddFullRunBenchmark(const char* name, BenchFunction function,
                         std::function<void(benchmark::internal::Benchmark*)> configure) {
    FullRunBenchmarks().push_back({name, function, std::move(configure)});
    return true;
}

void RegisterFullRunBenchmarks() {
    for (const FullRunBenchmark& entry : FullRunBenchmarks()) {
        // Registers every entry anew on each call, so it is meant to be called once, before the
        // benchmarks run.
        entry.configure(benchmark::RegisterBenchmark(entry.name.c_str(), entry.function));
    }
}

// The caller owns the reporter and must keep it alive until the run has ended, as the library only
// borrows it.
std::unique_ptr<benchmark::BenchmarkReporter> NewBenchTableReporter() {
    return std::make_unique<BenchTableReporter>();
}
