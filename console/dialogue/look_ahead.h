// Owns the look-ahead for grouped passes: the next passes' answers found whole in the pending input.
#pragma once

#include <cstddef>

#include "console/text/in_stream.h"
#include "integration/ahead.h"
#include "integration/integration.h"

// Signature of an integrator of several passes at once: sets out[c] to the result the single
// integrator gives for passes[c], for every c < count, and returns true; or returns false,
// computing nothing, for passes it leaves to the single one.
using GroupIntegrator = bool (*)(const Request* passes, int count, double* out);

// The most passes the dialogue gives a group integrator at once.
inline constexpr int group_size = 16;

// The passes after one just read, worked out with it: for each, the characters its three reads
// will consume and the values they will store; results holds the group's results, the pass read
// first. Nothing between one pass's last read and the next one's first changes the pending text,
// so the reads would find exactly these.
// With run set, the passes were taken by that ahead integrator, the pass read first as its pass 0,
// and results is not used.
struct LookAhead {
    struct Pass {
        std::size_t length;
        Request answers;
    };
    Pass ahead[simpson::ahead_passes - 1];
    double results[group_size];
    AheadIntegrator* run = nullptr;
    int count = 0;  // passes in ahead
    int next = 0;   // the next of them to take
};

// Tells what read_int, read_real and read_real, called in turn on a stream whose pending text is
// p[0..n) (p[n] being 0), would store when each of them takes its answer in place, all three
// without a refill: sets a and returns the characters the three consume together, or returns 0
// (a untouched) when any of them would need more than the pending text. Reads nothing.
std::size_t scan_answers(const unsigned char* p, std::size_t n, Request& a);

// Starts a new look-ahead after the pass first was read from in: scans the pending text for up to
// group_size - 1 further passes and hands them with first to group, dropping the last one while
// group declines. Returns true when a group of two or more was computed (its results in
// la.results); false, with la empty, when first is left to the single integrator. Reads nothing.
bool look_ahead(LookAhead& la, const InStream& in, const Request& first, GroupIntegrator group);

// Starts a new look-ahead run after the pass first was read from in, when ahead takes first: hands
// ahead first and then the further passes found whole in the pending text, up to the first it
// refuses, and closes the run. Returns true with la.run set when ahead took first; false, with la
// empty and ahead untouched, when it did not. Reads nothing.
bool look_ahead_run(LookAhead& la, const InStream& in, const Request& first, AheadIntegrator& ahead);

// Returns the result of the look-ahead's pass i (0 the pass read first), from its run or its group.
double ahead_result(LookAhead& la, int i);

// Ends the look-ahead's run, if it has one, once its passes are taken or no more of them will be.
void end_run(LookAhead& la);
