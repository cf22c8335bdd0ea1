/*
 * Answers requests for help and for the version, mostly from fixed text, before the command line
 * is parsed. One literal holds the usage of all commands and a table holds the longer text of
 * each; command_help() looks a word up in that table and gives an empty view when it finds none.
 * answer_help_or_version() judges by the words alone what to print and on which console. Its
 * result tells run_command() whether to stop with an exit status or go on to parse the options and
 * run a command.
 */
#include "mvutil/help_text.h"

#include <algorithm>
#include <array>

#include "mervane/direct_read.h"
#include "platform/console.h"
#include "platform/self_request.h"

namespace lorvik::mvutil {

namespace {

// The synopses here are written out again in kCommandHelp, and nothing ties the two together: a
// changed option has to be edited in both.
constexpr std::string_view kUsage =
    "usage: mvutil COMMAND FILE ... [options]\n"
    "  mvutil create FILE --record-length N [--page-size N] [--variable]\n"
    "                --segment POS:LEN:FLAGS[:TYPE[:NULL]] ... [--collate upper]\n"
    "                [--file-flags N] [--preallocate N] [--replace]\n"
    "  mvutil stat FILE\n"
    "  mvutil load FILE SEQFILE [--skip-existing]\n"
    "  mvutil save FILE SEQFILE [--key N]\n"
    "  mvutil verify FILE\n"
    "  mvutil owner FILE NAME [--mode N]\n"
    "  mvutil owner FILE --clear\n"
    "  mvutil salvage FILE SEQFILE\n"
    "  mvutil rename FILE NEWFILE | copy FILE NEWFILE | remove FILE\n"
    "  mvutil help [COMMAND]\n"
    "  mvutil --help | --version\n"
    "stat, load, save, verify, owner and salvage take --owner NAME to open a\n"
    "protected file; an owner name has at most 8 characters.  Numbers are\n"
    "decimal or 0x hexadecimal; SEQFILE \"-\" is the standard input or output.\n"
    "Messages go to the standard error.\n";

// Both views refer to string literals, which live as long as the program, so a text found in the
// table can be handed out without a copy.
struct CommandHelp {
  std::string_view command;
  std::string_view text;
};

// The array's size is deduced from its entries, so a new command needs no count changed; each
// entry must name CommandHelp for that deduction to work. The order of entries does not affect the
// lookup, but no text may be empty, because callers read an empty text as "no such command".
constexpr std::array kCommandHelp{
    CommandHelp{"create",
                "usage: mvutil create FILE --record-length N [--page-size N] [--variable]\n"
                "                --segment POS:LEN:FLAGS[:TYPE[:NULL]] ... [--collate upper]\n"
                "                [--file-flags N] [--preallocate N] [--replace]\n"
                "Creates an empty keyed file.\n"
                "  --record-length N  the record length (of the fixed part, with --variable)\n"
                "  --page-size N      a multiple of 512 from 512 to 4096; 4096 when not given\n"
                "  --variable         variable-length records (file flag 1)\n"
                "  --segment POS:LEN:FLAGS[:TYPE[:NULL]]\n"
                "                     one key segment, keys in order: its position from 1, its\n"
                "                     length, its key flags and, with flag 0x100, the extended\n"
                "                     type and null value; flag 0x10 continues the key into\n"
                "                     the next --segment.  Flags: 0x01 duplicates, 0x02\n"
                "                     modifiable, 0x04 binary, 0x20 collated, 0x40 descending\n"
                "  --collate upper    the collating sequence of segments with flag 0x20\n"
                "                     (or hex: and 528 hexadecimal digits)\n"
                "  --file-flags N     other file flags\n"
                "  --preallocate N    pages to preallocate\n"
                "  --replace          replace an existing file of that name\n"},
    CommandHelp{"stat",
                "usage: mvutil stat FILE [--owner NAME]\n"
                "Prints the file's specification as the create options that make the same\n"
                "file, the number of records, the distinct values of each key, and whether\n"
                "the file has an owner name and its access mode (never the name).\n"
                "  --owner NAME       the owner name of a protected file (at most 8 characters)\n"},
    CommandHelp{"load",
                "usage: mvutil load FILE SEQFILE [--skip-existing] [--owner NAME]\n"
                "Inserts every record of the sequential file SEQFILE (\"-\": the standard\n"
                "input) into FILE.  The first record the file refuses ends the load.\n"
                "  --skip-existing    count and skip records whose unique key is already in\n"
                "                     the file, so that an interrupted load can be finished\n"
                "  --owner NAME       the owner name of a protected file (at most 8 characters)\n"},
    CommandHelp{"save",
                "usage: mvutil save FILE SEQFILE [--key N] [--owner NAME]\n"
                "Writes every record of FILE to the sequential file SEQFILE (\"-\": the\n"
                "standard output) in the order of a key.\n"
                "  --key N            the key, 0 to 127; 0 when not given\n"
                "  --owner NAME       the owner name of a protected file (at most 8 characters)\n"},
    CommandHelp{"verify",
                "usage: mvutil verify FILE [--owner NAME]\n"
                "Checks the file's database and that every key agrees with its records.\n"
                "  --owner NAME       the owner name of a protected file (at most 8 characters)\n"},
    CommandHelp{"owner",
                "usage: mvutil owner FILE NAME [--mode N] [--owner NAME]\n"
                "       mvutil owner FILE --clear [--owner NAME]\n"
                "Sets the owner name of FILE (NAME: at most 8 characters), or removes it.\n"
                "  --mode N           access mode: 0 or 2, the owner name is needed for every\n"
                "                     access (0 when not given); 1 or 3, without it the file\n"
                "                     opens read-only\n"
                "  --clear            remove the owner name\n"
                "  --owner NAME       the current owner name of a protected file\n"},
    CommandHelp{"salvage",
                "usage: mvutil salvage FILE SEQFILE [--owner NAME]\n"
                "Writes every record that can still be read from a damaged keyed file to\n"
                "the sequential file SEQFILE (\"-\": the standard output), in the order of\n"
                "their addresses and ignoring the keys, and reports how many were read and\n"
                "how many could not be.  SEQFILE loads into a new file with mvutil load.\n"
                "Exit status 2 when some records could not be read.\n"
                "  --owner NAME       the owner name of a protected file (at most 8 characters)\n"},
    CommandHelp{"rename",
                "usage: mvutil rename FILE NEWFILE\n"
                "Gives the keyed file FILE the name NEWFILE, with what the record manager\n"
                "keeps beside it; refused when a keyed file is at NEWFILE or either is open.\n"},
    CommandHelp{"copy",
                "usage: mvutil copy FILE NEWFILE\n"
                "Makes a new keyed file NEWFILE holding what FILE holds: its specification,\n"
                "its records at their addresses and its owner name; refused when a keyed\n"
                "file is at NEWFILE or either is open.  The copy is whole or not there.\n"},
    CommandHelp{"remove",
                "usage: mvutil remove FILE\n"
                "Removes the keyed file FILE with its records and what the record manager\n"
                "keeps beside it; refused while it is open.\n"},
    CommandHelp{"help",
                "usage: mvutil help [COMMAND]\n"
                "Prints the usage of every command, or that of one command with its options.\n"
                "mvutil COMMAND --help does the same; mvutil --version prints the version.\n"},
};

}  // namespace

std::string_view usage_text() { return kUsage; }

// Scans the table from the start; with so few entries nothing faster is needed. The view returned
// refers to a literal, not to `command`, so it outlives the argument.
std::string_view command_help(std::string_view command) {
  for (const CommandHelp& h : kCommandHelp) {
    // The whole word must match, case included: "stat" is found, "sta" and "STAT" are not.
    if (h.command == command) return h.text;
  }
  return {};
}

// Returned by value, unlike the other texts, because it is put together anew on each call.
std::string version_text() {
  // The explicit std::string matters: a literal can be joined with + only when the other side is a
  // string object.
  return "mvutil (Lorvik) " + std::string(platform::release_version()) + ", SQLite " +
         std::string(mervane::database_library_version()) + "\n";
}

// run_command() calls this ahead of parse_options(), so "create --help" is answered although the
// --record-length that create requires is absent. Nothing returned means that nothing was printed
// and the command should run.
std::optional<int> answer_help_or_version(const std::vector<std::string>& args,
                                          platform::Console& out, platform::Console& err) {
  // Both args[0] and args.begin() + 1 below need at least one word.
  if (args.empty()) return std::nullopt;
  const std::string& first = args[0];
  // --version counts only as the sole word; "--version stat" matches nothing here and is left to
  // the option parser.
  if (first == "--version" && args.size() == 1) {
    // The write is not checked here: run_mvutil() flushes the console afterwards and turns a
    // failed one into exit status 1, even after the 0 answered here.
    out.write(version_text());
    return 0;
  }
  // -h is recognised only as the first word; "stat -h" is not taken as a request for help.
  if (first == "--help" || first == "-h" || first == "help") {
    if (args.size() == 1) {
      out.write(kUsage);
      return 0;
    }
    // "help --help" is the help of help.
    const std::string_view topic = args[1] == "--help" ? std::string_view("help") : args[1];
    // Exactly one topic is allowed. "help stat" has two words and is looked up; "help stat load"
    // has three and gets the empty text, so it ends in the same refusal as an unknown word.
    const std::string_view text = args.size() == 2 ? command_help(topic) : std::string_view{};
    if (text.empty()) {
      // This list of commands is kept by hand and must follow the entries of kCommandHelp.
      err.write("mvutil: help takes one COMMAND: create, stat, load, save, verify, owner, "
                "salvage, rename, copy, remove or help\n");
      return 1;
    }
    out.write(text);
    return 0;
  }
  // COMMAND --help, anywhere before a "--" that ends the options.
  const auto options_end = std::find(args.begin() + 1, args.end(), "--");
  // Searching only up to options_end lets an operand be named --help: in "load FILE -- --help" the
  // search stops at "--" and finds nothing. Without a "--", options_end is the end of the words,
  // so the same comparison still means "not found".
  if (std::find(args.begin() + 1, options_end, "--help") != options_end) {
    const std::string_view text = command_help(first);
    if (text.empty()) return std::nullopt;  // the command word is refused as usual
    out.write(text);
    return 0;
  }
  return std::nullopt;
}

}  // namespace lorvik::mvutil
