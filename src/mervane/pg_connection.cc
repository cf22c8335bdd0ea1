/*
 * Encodes statement parameters, runs commands through libpq and reads the binary cells of their
 * answers. PgParams fills three parallel arrays that run passes on as they stand, and run prepares
 * a statement when its number first comes up on a connection. Outcomes come back as a PgResult
 * owning the libpq result; a failed one can go to pg_failure. Byte and text parameters are
 * pointers into the caller's memory, which has to outlive the call that sends them.
 */
#include "mervane/pg_connection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace lorvik::mervane {

std::string_view PgResult::sqlstate() const {
  const char* s = r_ ? PQresultErrorField(r_, PG_DIAG_SQLSTATE) : nullptr;
  return s ? std::string_view(s) : std::string_view();
}

std::uint64_t PgResult::changed() const {
  // The count is an empty string for commands that count no rows; std::stoull would throw on it.
  const char* n = r_ ? PQcmdTuples(r_) : nullptr;
  return n && *n ? std::stoull(n) : 0;
}

std::int64_t PgResult::integer(int row, int col) const {
  const auto b = bytes(row, col);
  std::uint64_t v = 0;
  // Folds the big-endian cell: the four bytes FF FF FF FE make 4294967294, which the 32-bit cast
  // below turns into -2. A NULL or empty cell gives 0.
  for (const std::uint8_t byte : b) v = (v << 8) | byte;
  if (b.size() == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  return static_cast<std::int64_t>(v);
}

PgParams& PgParams::add(std::int64_t v) {
  // A deque keeps its elements in place as it grows at the end, so pointers already in values_
  // stay valid.
  std::array<char, 8>& be = owned_.emplace_back();
  const auto u = static_cast<std::uint64_t>(v);
  for (std::size_t i = 0; i < 8; ++i) be[i] = static_cast<char>(u >> (56 - 8 * i));
  values_.push_back(be.data());
  lengths_.push_back(8);
  formats_.push_back(1);
  return *this;
}

PgParams& PgParams::add(std::span<const std::uint8_t> b) {
  // An empty value is an empty one, never NULL: libpq reads a null pointer
  // as NULL.
  values_.push_back(b.empty() ? "" : reinterpret_cast<const char*>(b.data()));
  lengths_.push_back(static_cast<int>(b.size()));
  formats_.push_back(1);
  return *this;
}

PgParams& PgParams::add(std::string_view b) {
  values_.push_back(b.empty() ? "" : b.data());
  lengths_.push_back(static_cast<int>(b.size()));
  formats_.push_back(1);
  return *this;
}

PgParams& PgParams::add_null() {
  values_.push_back(nullptr);
  lengths_.push_back(0);
  formats_.push_back(1);
  return *this;
}

std::unique_ptr<PgConnection> PgConnection::connect(const std::string& conninfo,
                                                    std::string* error) {
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    *error = conn ? PQerrorMessage(conn) : "out of memory";
    while (!error->empty() && (error->back() == '\n' || error->back() == ' ')) error->pop_back();
    PQfinish(conn);
    return nullptr;
  }
  std::unique_ptr<PgConnection> c(new PgConnection(conn));
  // Notices (a table already there, say) are the engine's business, not the
  // terminal's.
  PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
  return c;
}

PgResult PgConnection::exec(const char* sql) { return PgResult(PQexec(conn_, sql)); }

PgResult PgConnection::run(std::size_t id, const char* sql, const PgParams& params) {
  if (id >= prepared_.size()) prepared_.resize(id + 1, false);
  const std::string name = "mervane_" + std::to_string(id);
  // After the first use of an id the server runs what it prepared and `sql` is ignored, so an id
  // must keep one text.
  if (!prepared_[id]) {
    PgResult made(PQprepare(conn_, name.c_str(), sql, 0, nullptr));
    // (42P05: prepared already, by a try whose answer was lost.)
    if (!made.ok() && made.sqlstate() != "42P05") return made;
    prepared_[id] = true;
  }
  return PgResult(PQexecPrepared(conn_, name.c_str(), params.count(), params.values(),
                                 params.lengths(), params.formats(), 1));
}

PgResult PgConnection::copy_in(const char* sql, std::string_view rows) {
  PgResult started(PQexec(conn_, sql));
  if (!started.copying_in()) return started;
  // Sent in pieces that an int holds.
  constexpr std::size_t kPiece = 1 << 20;
  bool sent = true;
  for (std::size_t at = 0; sent && at < rows.size(); at += kPiece) {
    const std::size_t n = std::min(kPiece, rows.size() - at);
    sent = PQputCopyData(conn_, rows.data() + at, static_cast<int>(n)) == 1;
  }
  // An error text makes the server fail the COPY, so a partly sent set of rows is not kept.
  PQputCopyEnd(conn_, sent ? nullptr : "the rows could not be sent");
  // The connection takes no new command until PQgetResult has returned null.
  PgResult result(PQgetResult(conn_));
  // The COPY's one result, then the end of its results.
  while (PGresult* more = PQgetResult(conn_)) PQclear(more);
  return result;
}

Answer pg_failure(const PgResult& result, recman::Status otherwise) {
  // A failure without an SQLSTATE, such as one libpq raises itself, gives `otherwise`.
  const std::string_view state = result.sqlstate();
  // lock_not_available, deadlock_detected, serialization_failure
  if (state == "55P03" || state == "40P01" || state == "40001") return kBusy;
  return otherwise;
}

}  // namespace lorvik::mervane
