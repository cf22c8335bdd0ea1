// The check-only run (/C): the whole run, every question and every phase, on
// a private copy of what it reads, so that its report is the one a real run
// would give and no file anywhere is changed.
//
// The copy lives in a private directory under the host's temporary
// directory, removed with everything in it when the run ends.  A directory
// whose keyed files the database server holds (the host shows no file where
// the record manager finds one) is copied into a private directory inside
// it instead, so that the copies are the server's too: its keyed files are
// copied by the record manager, and removed by it before the directory
// goes.  The copy holds the
// dictionary files of the dictionary directory (*.DDF, *.OLD and the
// journals beside them), and for each directory typed at a phase prompt its
// files of that phase (*.VTB, VTB.MEN and VIEW.DDF; *.LYT; *.LKC).  A
// directory met again (the dictionary directory typed at the view prompt, a
// directory typed twice) is the same copy, so that later steps see what
// earlier ones did to it; no file is copied into it twice.  The rename map
// goes into the private directory too.  Paths in messages are shown as the
// real ones.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <memory>

#include "platform/env.h"
#include "platform/private_directory.h"
#include "platform/status.h"
#include "recman/recman.h"

namespace lorvik::upgrade {

class CheckCopy {
 public:
  CheckCopy(platform::Env& env, recman::Caller& caller) : env_(env), caller_(caller) {}
  ~CheckCopy();  // the server's copies are removed first
  CheckCopy(const CheckCopy&) = delete;
  CheckCopy& operator=(const CheckCopy&) = delete;

  platform::Status make();

  // The directory a step works in instead of `directory` (as given, "" for
  // the current one): its copy, holding the files `extension` asks for
  // (".ddf" for the dictionary's own, else the phase's).  A directory that
  // does not exist stands for itself: there is nothing in it to change.
  platform::Status working_directory(const std::string& directory, std::string_view extension,
                                     std::string* working);

  // Where the rename map is made.
  std::string rename_map_path() const { return root_.path() + "/ddfchng.mrv"; }

  // A path in a copy as the real path it stands for.
  std::string real_path(std::string_view path) const;

 private:
  struct Copy {
    std::string host;               // the real directory, resolved
    std::string path;               // the copy
    std::set<std::string> copied;   // upper-case names copied into it
    // Inside the real directory, for the server's keyed files.
    std::unique_ptr<platform::PrivateDirectory> served;
  };
  platform::Status copy_files(const std::string& directory, std::string_view extension,
                              Copy& copy);
  // The server's keyed files of the directory that `extension` asks for,
  // copied by the record manager.
  platform::Status copy_served_files(const std::string& directory, std::string_view extension,
                                     Copy& copy);
  // Whether the database server holds keyed files of the directory.
  bool served(const std::string& directory);

  platform::Env& env_;
  recman::Caller& caller_;
  platform::PrivateDirectory root_;
  std::vector<Copy> copies_;
  // Joined prefixes: the copy's, the real directory's as last given.
  std::vector<std::pair<std::string, std::string>> prefixes_;
};

}  // namespace lorvik::upgrade
