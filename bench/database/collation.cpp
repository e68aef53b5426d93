// The natural-order collation: one comparison, a sort of library titles, and
// SQLite's ORDER BY through the collation, beside a collation that copies both
// keys into new zero-terminated buffers on every call (what a comparison over C
// strings needs) for reference.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/Records/NaturalSort.h"

namespace {

std::atomic<long long> g_Allocations{0};

// Titles as a library holds them: series episodes, tracks, plain words, punctuation.
std::vector<std::string> Titles(size_t count) {
    static const char* words[] = {"The",   "Star",  "night", "Episode", "Track",  "Live",   "_Extras", "[Bonus]",
                                  "Ärger", "album", "Part",  "Disc",    "Summer", "winter", "Vol."};
    std::mt19937 random(42);
    std::vector<std::string> titles;
    titles.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::string title = words[random() % 15];
        title += " ";
        title += words[random() % 15];
        title += " " + std::to_string(random() % 200);
        if (random() % 3 == 0) title += " - " + std::string(words[random() % 15]) + " " + std::to_string(random() % 30);
        titles.push_back(title);
    }
    return titles;
}

int CopyingCollation(void*, int firstLength, const void* first, int secondLength, const void* second) {
    char* a = static_cast<char*>(std::malloc(static_cast<size_t>(firstLength) + 1));
    char* b = static_cast<char*>(std::malloc(static_cast<size_t>(secondLength) + 1));
    std::memcpy(a, first, static_cast<size_t>(firstLength));
    std::memcpy(b, second, static_cast<size_t>(secondLength));
    a[firstLength] = 0;
    b[secondLength] = 0;
    int result = NaturalSortCompareA(a, b);
    std::free(a);
    std::free(b);
    return result;
}

void BM_Compare(benchmark::State& state) {
    const std::vector<std::string> titles = Titles(1024);
    size_t i = 0;
    const long long before = g_Allocations.load();
    for (auto _ : state) {
        const std::string& a = titles[i & 1023];
        const std::string& b = titles[(i * 7 + 3) & 1023];
        benchmark::DoNotOptimize(DBNaturalSortCollation(nullptr, static_cast<int>(a.size()), a.data(),
                                                        static_cast<int>(b.size()), b.data()));
        ++i;
    }
    state.counters["allocations"] = static_cast<double>(g_Allocations.load() - before);  // for all iterations
}
BENCHMARK(BM_Compare);

void BM_SortTitles(benchmark::State& state) {
    const std::vector<std::string> titles = Titles(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<const char*> order;
        order.reserve(titles.size());
        for (const auto& title : titles) order.push_back(title.c_str());
        std::sort(order.begin(), order.end(),
                  [](const char* a, const char* b) { return NaturalSortCompareA(a, b) < 0; });
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortTitles)->Arg(10000)->Unit(benchmark::kMillisecond);

// ORDER BY lower(Title) COLLATE DBNaturalSort over an in-memory table; argument 1
// picks the copying reference collation.
void BM_OrderBy(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_create_collation(db, "DBNaturalSort", SQLITE_UTF8, nullptr,
                             state.range(1) ? CopyingCollation : DBNaturalSortCollation);
    sqlite3_exec(db, "CREATE TABLE t (Title)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?1)", -1, &insert, nullptr);
    for (const auto& title : Titles(static_cast<size_t>(state.range(0)))) {
        sqlite3_bind_text(insert, 1, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT Title FROM t ORDER BY lower(Title) COLLATE DBNaturalSort", -1, &select, nullptr);
    const long long before = g_Allocations.load();
    for (auto _ : state) {
        while (sqlite3_step(select) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(select, 0));
        sqlite3_reset(select);
    }
    state.counters["allocations/row"] =
        static_cast<double>(g_Allocations.load() - before) / static_cast<double>(state.iterations() * state.range(0));
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel(state.range(1) ? "copying keys" : "in place");
}
BENCHMARK(BM_OrderBy)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

}  // namespace

// Every allocation of the process goes through here (glibc lets a program replace
// malloc), so the counters below show what a comparison costs in allocations.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* malloc(size_t size) {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
