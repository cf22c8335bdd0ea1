// What the conversion fuzz targets share: files held in memory (names
// compared ignoring case), a session of UPGRADE with no keyed file open (no
// rename map, no FIELD.DDF: the names are mended by the replacement table
// alone), and the checks every conversion must pass whatever the input:
// the file is either replaced whole, or left byte for byte as it was, and no
// other file remains.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/dos_machine.h"
#include "platform/dos_name.h"
#include "platform/env.h"
#include "platform/terminal.h"
#include "recman/recman.h"
#include "upgrade/conversion_outcome.h"
#include "upgrade/console.h"
#include "upgrade/names.h"
#include "upgrade/session.h"

namespace lorvik::fuzzing {

class MemoryEnv final : public platform::Env {
 public:
  std::map<std::string, std::string> files;
  // Writes fail once this many bytes have been written in all.
  std::uint64_t write_budget = ~std::uint64_t{0};

  static std::string key(std::string_view name) { return platform::to_upper_ascii(name); }

  platform::Status open_read(std::string_view name,
                             std::unique_ptr<platform::ReadableFile>* file) override {
    const auto it = files.find(key(name));
    if (it == files.end()) return platform::Status::not_found(std::string(name));
    *file = std::make_unique<Reader>(it->second);
    return platform::Status::ok();
  }
  platform::Status create(std::string_view name,
                          std::unique_ptr<platform::WritableFile>* file) override {
    files[key(name)].clear();
    *file = std::make_unique<Writer>(*this, key(name));
    return platform::Status::ok();
  }
  platform::Status resolve_existing(std::string_view name, std::string* host) override {
    if (!file_exists(name)) return platform::Status::not_found(std::string(name));
    *host = key(name);
    return platform::Status::ok();
  }
  platform::Status resolve_for_create(std::string_view name, std::string* host) override {
    *host = key(name);
    return platform::Status::ok();
  }
  bool file_exists(std::string_view name) override { return files.count(key(name)) != 0; }
  platform::Status remove(std::string_view name) override {
    files.erase(key(name));
    return platform::Status::ok();
  }
  platform::Status rename(std::string_view from, std::string_view to) override {
    const auto it = files.find(key(from));
    if (it == files.end()) return platform::Status::not_found(std::string(from));
    std::string bytes = std::move(it->second);
    files.erase(it);
    files[key(to)] = std::move(bytes);
    return platform::Status::ok();
  }
  platform::Status find_first(std::string_view, bool, std::unique_ptr<platform::FileSearch>*,
                              platform::FoundFile*) override {
    return platform::Status::no_more_files();
  }

 private:
  class Reader final : public platform::ReadableFile {
   public:
    explicit Reader(std::string bytes) : bytes_(std::move(bytes)) {}
    platform::Status read(char* buf, std::size_t n, std::size_t* got) override {
      *got = std::min(n, bytes_.size() - at_);
      bytes_.copy(buf, *got, at_);
      at_ += *got;
      return platform::Status::ok();
    }
    platform::Status seek(std::uint64_t offset) override {
      at_ = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size()));
      return platform::Status::ok();
    }
    platform::Status size(std::uint64_t* bytes) override {
      *bytes = bytes_.size();
      return platform::Status::ok();
    }

   private:
    std::string bytes_;
    std::size_t at_ = 0;
  };
  class Writer final : public platform::WritableFile {
   public:
    Writer(MemoryEnv& env, std::string name) : env_(env), name_(std::move(name)) {}
    platform::Status write(std::string_view data) override {
      if (env_.written_ + data.size() > env_.write_budget) {
        return platform::Status::no_space(name_);
      }
      env_.written_ += data.size();
      env_.files[name_].append(data);
      return platform::Status::ok();
    }
    platform::Status sync() override { return platform::Status::ok(); }
    platform::Status close() override { return platform::Status::ok(); }

   private:
    MemoryEnv& env_;
    std::string name_;
  };
  std::uint64_t written_ = 0;
};

// One conversion of `input` as the file "DIR\\FILE" (the first byte of the
// data, when given, sets a write budget so that some copies meet a full
// disk), with the checks above.
template <typename Convert>
upgrade::Outcome check_conversion(const std::string& input, std::uint64_t budget,
                                  const Convert& convert, std::string* output) {
  MemoryEnv env;
  env.write_budget = budget;
  const std::string path = "DIR\\FILE";
  env.files[MemoryEnv::key(path)] = input;
  platform::StringConsole screen;
  platform::ScriptedTerminal terminal({});
  upgrade::UpgradeConsole console(screen, terminal);
  platform::HostDosMachine machine;
  recman::Caller caller(recman::kUpgradePolicy, machine);
  upgrade::Session session(upgrade::Settings{"DIR", "owner", {}, 'Z'}, env, console, caller);
  upgrade::ReplacementTable table;
  for (char c : upgrade::kInvalidNameCharacters) table.set(c, '_');
  const upgrade::Outcome outcome = convert(session, table, path);
  if (env.files.size() != 1 || env.files.count(MemoryEnv::key(path)) != 1) std::abort();
  *output = env.files[MemoryEnv::key(path)];
  if (outcome != upgrade::Outcome::converted && *output != input) std::abort();
  return outcome;
}

}  // namespace lorvik::fuzzing
