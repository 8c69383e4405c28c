# A thin door to CMake.
BUILD ?= build
RELEASE ?= build-release
FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 30
JOBS ?= $(shell nproc)

.PHONY: all deps check check-sanitizers check-asan check-tsan demo bench bench-threads bench-python bench-mix bench-import bench-match fuzz clean

all:
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)

# What each task needs beyond the machine's own tools is installed when it
# is missing: the demo only the compiler, CMake and gnuplot; the suite the
# test libraries and the Python module's; `make deps` everything.
deps:
	./scripts/install-deps.sh

# The suite builds and tests the Python module: a machine without pybind11
# stops at configure instead of leaving it out.
check:
	./scripts/install-deps.sh check
	cmake -S . -B $(BUILD) -DVELMAR_REQUIRE_PYTHON_MODULE=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The suite again under AddressSanitizer+UBSan and under ThreadSanitizer.
check-sanitizers: check-asan check-tsan

check-asan:
	./scripts/install-deps.sh check
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DVELMAR_ASAN=ON
	cmake --build $(BUILD)-asan -j $(JOBS)
	ctest --test-dir $(BUILD)-asan --output-on-failure -j $(JOBS)

check-tsan:
	./scripts/install-deps.sh check
	cmake -S . -B $(BUILD)-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMAR_TSAN=ON
	cmake --build $(BUILD)-tsan -j $(JOBS)
	setarch -R ctest --test-dir $(BUILD)-tsan --output-on-failure -j $(JOBS)

demo:
	./scripts/install-deps.sh demo
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVELMAR_PYTHON_MODULE=OFF
	cmake --build $(RELEASE) -j $(JOBS) --target velmar velmar-score velmar-plot velmar-gen velmar-engine
	./scripts/demo.sh $(RELEASE)/velmar

# Micro-benchmarks, then whole runs of velmar on a data set of 200,000
# lines; OTHER=path/to/another/velmar times that build beside this one.
bench:
	./scripts/install-deps.sh bench
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVELMAR_BENCH=ON
	cmake --build $(RELEASE) -j $(JOBS)
	$(RELEASE)/bench/velmar_bench
	HANDOFF=$(RELEASE)/bench/velmar_bench ./bench/end_to_end.sh $(RELEASE)/velmar $(OTHER)

# Whether more threads ever train slower than one: interleaved pairs over a
# few minutes (MINUTES, QUICK=1 for one), half of them beside two busy
# programs, each figure with the regime it was taken in.
bench-threads:
	./scripts/install-deps.sh bench
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVELMAR_BENCH=ON
	cmake --build $(RELEASE) -j $(JOBS)
	./bench/thread_choice.sh $(RELEASE)/velmar $(RELEASE)/bench/velmar_bench

# Scoring 100,000 positions from Python against velmar-score (RUNS pairs).
bench-python:
	./scripts/install-deps.sh check
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVELMAR_PYTHON_MODULE=ON -DVELMAR_REQUIRE_PYTHON_MODULE=ON
	cmake --build $(RELEASE) -j $(JOBS) --target velmar velmar-score velmar_python
	./bench/python_score.sh $(RELEASE) $(RUNS)

# velmar-gen mix over 4 million lines (LINES), in 32 MB and in the default
# memory: lines a second and peak memory (RUNS runs each).
bench-mix:
	./scripts/install-deps.sh bench
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(RELEASE) -j $(JOBS) --target velmar-gen
	./bench/mix.sh $(RELEASE)/velmar-gen

# velmar-gen import over a PGN of 200,000 made-up games (GAMES) with an
# evaluation after every move, plain and compressed: MB/s and positions/s by
# the clock and by the processor (RUNS runs each), and where the time goes.
bench-import:
	./scripts/install-deps.sh bench
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVELMAR_BENCH=ON
	cmake --build $(RELEASE) -j $(JOBS) --target velmar-gen make_games
	./bench/import.sh $(RELEASE)/velmar-gen $(RELEASE)/bench/make_games

# Whether the networks play better, told by games: piece-square networks of
# 1 and 10 passes and the default network, three matches of GAMES games
# (default 400) at NODES nodes a move (default 3000) against counting material
# and each other. About an hour on 2 cores.
bench-match:
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(RELEASE) -j $(JOBS) --target velmar velmar-gen velmar-engine
	./bench/match.sh $(RELEASE) $(GAMES) $(NODES)

# The parsers under libFuzzer (clang), FUZZ_SECONDS per target.
fuzz:
	./scripts/install-deps.sh fuzz
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMAR_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build $(FUZZ) -j $(JOBS)
	./scripts/fuzz.sh $(FUZZ) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(RELEASE) $(FUZZ)
