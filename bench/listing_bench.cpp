// list_records over an in-memory input, without the system's I/O: the
// listing's own cost per record.

#include "memory_io.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// Texts of random length, as in real files, so that branches on the length
// are as hard to predict as they are there.
std::string realistic_input(int records)
{
    static const char WORDS[] = "Impeller, bronze, 6 vanes; see drawing A-4 for the seal and the shaft. Cover bolts.";
    std::string input(80, 'H');
    unsigned state = 1987;
    for (int number = 0; number < records; ++number) {
        state = state * 1103515245u + 12345u;
        const int length = static_cast<int>((state >> 16) % 79);
        char text[81];
        std::snprintf(text, sizeof text, "%c%-78.*s ", "TAABN"[number % 5], length, WORDS);
        input.append(text, 80);
    }
    return input;
}

// A sink that only counts, so that the benchmark measures the listing.
bool count_bytes(void* context, const unsigned char*, std::size_t size)
{
    *static_cast<std::size_t*>(context) += size;
    return true;
}

void BM_ListRecords(benchmark::State& state)
{
    const std::string input = realistic_input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        MemorySource source {&input};
        std::size_t written = 0;
        benchmark::DoNotOptimize(list_records(ByteSource {read_memory, &source}, ByteSink {count_bytes, &written}));
        benchmark::DoNotOptimize(written);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

BENCHMARK(BM_ListRecords)->Arg(1000)->Arg(32767);

} // namespace

BENCHMARK_MAIN();
