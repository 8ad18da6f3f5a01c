#pragma once
// For the benches: a big board in a SQLite file, fast.
#include <cstdint>
#include <string>

namespace srvtest {

// n players, each with one entry of a random score on the board, in one transaction of
// prepared inserts; the board order index is built once at the end rather than row by row.
void FillBoard(const std::string& path, const std::string& board, std::int64_t n);

}  // namespace srvtest
