// Thin owners of a connection to the database server (libpq), its prepared
// statements and their results.  Every statement text is a constant of the
// engine; values only ever go in as parameters, all in binary form.
#pragma once

#include <libpq-fe.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mervane/answer.h"

namespace lorvik::mervane {

class PgResult {
 public:
  PgResult() = default;
  explicit PgResult(PGresult* r) : r_(r) {}
  PgResult(PgResult&& other) noexcept : r_(other.r_) { other.r_ = nullptr; }
  PgResult& operator=(PgResult&& other) noexcept {
    if (this != &other) {
      PQclear(r_);
      r_ = other.r_;
      other.r_ = nullptr;
    }
    return *this;
  }
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;
  ~PgResult() { PQclear(r_); }

  // The command ran (with or without rows).
  bool ok() const {
    const ExecStatusType s = r_ ? PQresultStatus(r_) : PGRES_FATAL_ERROR;
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_COPY_IN;
  }
  // A COPY ... FROM STDIN waits for its rows.
  bool copying_in() const { return r_ && PQresultStatus(r_) == PGRES_COPY_IN; }
  // The five-character SQLSTATE of a failure ("" when there is none).
  std::string_view sqlstate() const;
  // The command tag ("COMMIT", or "ROLLBACK" for a COMMIT of a transaction
  // that had failed).
  std::string_view command() const { return r_ ? std::string_view(PQcmdStatus(r_)) : ""; }
  int rows() const { return r_ ? PQntuples(r_) : 0; }
  // The number of rows an INSERT, UPDATE or DELETE changed.
  std::uint64_t changed() const;
  bool is_null(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
  std::span<const std::uint8_t> bytes(int row, int col) const {
    const int n = PQgetlength(r_, row, col);
    if (n <= 0) return {};
    return {reinterpret_cast<const std::uint8_t*>(PQgetvalue(r_, row, col)),
            static_cast<std::size_t>(n)};
  }
  std::string_view text(int row, int col) const {
    const auto b = bytes(row, col);
    return {reinterpret_cast<const char*>(b.data()), b.size()};
  }
  // A bigint (or, by its width, an integer or a boolean) in binary form.
  std::int64_t integer(int row, int col) const;

 private:
  PGresult* r_ = nullptr;
};

// The parameters of one statement, in binary form.
class PgParams {
 public:
  PgParams& add(std::int64_t v);
  PgParams& add(std::span<const std::uint8_t> b);
  PgParams& add(std::string_view b);
  PgParams& add_null();

  int count() const { return static_cast<int>(values_.size()); }
  const char* const* values() const { return values_.data(); }
  const int* lengths() const { return lengths_.data(); }
  const int* formats() const { return formats_.data(); }

 private:
  std::deque<std::array<char, 8>> owned_;  // the integers, in network order; never moved
  std::vector<const char*> values_;
  std::vector<int> lengths_;
  std::vector<int> formats_;
};

class PgConnection {
 public:
  // Connects with the libpq connection string `conninfo`; nullptr with the
  // server's reason in *error (never the connection string itself).
  static std::unique_ptr<PgConnection> connect(const std::string& conninfo, std::string* error);
  // A connection a forked process inherited is its maker's: ending it
  // here would end the maker's session on the server, so it is left alone.
  ~PgConnection() {
    if (made_here()) PQfinish(conn_);
  }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Whether this process made it (and not the process it was forked from).
  bool made_here() const { return ::getpid() == maker_; }
  bool healthy() const { return PQstatus(conn_) == CONNECTION_OK; }
  bool idle() const { return healthy() && PQtransactionStatus(conn_) == PQTRANS_IDLE; }
  PGconn* get() const { return conn_; }

  // Runs a constant statement without parameters (text results).
  PgResult exec(const char* sql);
  // Runs statement number `id` of the engine's fixed list, prepared on its
  // first use on this connection; binary results.
  PgResult run(std::size_t id, const char* sql, const PgParams& params);
  // Runs a constant COPY ... FROM STDIN statement and sends it `rows`, as
  // that COPY's format holds them; the result of the whole.
  PgResult copy_in(const char* sql, std::string_view rows);

 private:
  explicit PgConnection(PGconn* conn) : conn_(conn), maker_(::getpid()) {}
  PGconn* conn_;
  pid_t maker_;
  std::vector<bool> prepared_;
};

// The answer to a failed command: busy when it met another client's lock
// (or was chosen to give way in a deadlock), else `otherwise`.
Answer pg_failure(const PgResult& result, recman::Status otherwise);

}  // namespace lorvik::mervane
