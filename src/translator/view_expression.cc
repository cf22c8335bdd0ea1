// Expressions of a view (computed fields and the restriction): read from
// their records with their field operands looked up, and written as the
// keystrokes that enter them: operands, constants, operators, brackets and
// conditionals.
#include <array>
#include <vector>

#include "dictionary/records.h"
#include "translator/view_steps.h"

namespace lorvik::translator {

namespace {

namespace rm_status = recman::status;
using dictionary::Type;
using dictionary::view::Expression;
using dictionary::view::Node;
using dictionary::view::Operand;
namespace code = dictionary::view::code;
constexpr LineMode kEnd = LineMode::end_line;

// The order is tied to operator_keyword, which computes the index from the code: the comparisons
// fill entries 0 to 10, so code 1 is EQ and code 7 is CONTAINS, and the operators start with AND
// at entry 11. A word inserted or moved gives other codes the wrong keyword.
constexpr std::array<std::string_view, 19> kOperators = {
    "EQ",  "GT",      "LT",          "NE",   "GE",   "LE",    "CONTAINS",
    "BEGINSW", "NOTCONTAINS", "LIKE", "NOTLIKE", "AND", "OR", "PLUS",
    "MINUS", "TIMES", "DIVIDED", "DIV", "MOD"};

// The length a mask is filled or cut to, which is also the most that format_constant reads of one.
constexpr std::size_t kMaskLength = 20;

bool is_operator(int c) { return c >= code::first_operator && c <= code::last_operator; }
bool is_comparison(int c) { return c >= code::first_comparison && c <= code::last_comparison; }
bool is_date_time(std::uint8_t t) {
  return t == dictionary::code_of(Type::date) || t == dictionary::code_of(Type::time);
}
bool is_date_time_logical(std::uint8_t t) {
  return is_date_time(t) || t == dictionary::code_of(Type::logical);
}
bool is_float(std::uint8_t t) {
  return t == dictionary::code_of(Type::float_) || t == dictionary::code_of(Type::bfloat);
}

// Node links are signed, so they are tested here before the cast to an index; -1, the parent of a
// root, fails too.
bool node_index(const Expression& e, int i) {
  return i >= 0 && static_cast<std::size_t>(i) < e.nodes.size();
}

// The root: from node 0 along the parents to the node whose parent is -1;
// -1 when the chain leaves the array or loops.
int root_of(const Expression& e) {
  int at = 0;
  // A chain without a loop meets its root within as many rounds as there are nodes, so running out
  // of rounds means a loop. An empty expression fails at node 0 in the first round.
  for (std::size_t steps = 0; steps <= e.nodes.size(); ++steps) {
    if (!node_index(e, at)) return -1;
    const int parent = e.nodes[static_cast<std::size_t>(at)].parent;
    if (parent == -1) return at;
    at = parent;
  }
  return -1;
}

// Walks down from one node and refuses links outside the arrays, unknown codes and a node reached
// twice. The last rule shuts out loops and shared branches, which is what lets the recursion here,
// in equal and in ExpressionWriter come to an end. An object serves one walk, since seen_ is not
// cleared.
class TreeCheck {
 public:
  explicit TreeCheck(const Expression& e) : e_(e), seen_(e.nodes.size(), false) {}
  bool node(int i) {
    if (!visit(i)) return false;
    const Node& n = e_.nodes[static_cast<std::size_t>(i)];
    if (n.code == code::operand) {
      return n.left >= 0 && static_cast<std::size_t>(n.left) < e_.operands.size();
    }
    if (is_operator(n.code) || is_comparison(n.code)) return node(n.left) && node(n.right);
    if (n.code == code::conditional) {
      // The condition hangs on the left. The right link leads to a node that only holds the two
      // values, THEN on its left and ELSE on its right; it is marked as visited, but its code is
      // not tested.
      if (!node(n.left) || !visit(n.right)) return false;
      const Node& r = e_.nodes[static_cast<std::size_t>(n.right)];
      return node(r.left) && node(r.right);
    }
    return false;
  }

 private:
  bool visit(int i) {
    if (!node_index(e_, i) || seen_[static_cast<std::size_t>(i)]) return false;
    seen_[static_cast<std::size_t>(i)] = true;
    return true;
  }
  const Expression& e_;
  std::vector<bool> seen_;
};

const Operand* operand_at(const Expression& e, int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= e.operands.size()) return nullptr;
  return &e.operands[static_cast<std::size_t>(i)];
}

bool same_operand(const Operand* a, const Operand* b) {
  if (a == nullptr || b == nullptr) return false;
  if (a->file_id != b->file_id || a->field_id != b->field_id ||
      a->value.size() != b->value.size() || a->reserved != b->reserved || a->type != b->type ||
      a->decimals != b->decimals) {
    return false;
  }
  // read_expression has replaced the name in a field operand by the one in the looked-up record,
  // so two uses of a field compare equal whatever the spelling in the view.
  return a->constant() ? a->value == b->value : a->field == b->field;
}

// Branch i of a equals branch j of b (both checked trees).
bool equal(const Expression& a, int i, const Expression& b, int j) {
  if (!node_index(a, i) || !node_index(b, j)) return false;
  const Node& x = a.nodes[static_cast<std::size_t>(i)];
  const Node& y = b.nodes[static_cast<std::size_t>(j)];
  if (x.code != y.code) return false;
  // Sides are not exchanged: A PLUS B does not match B PLUS A.
  if (is_operator(x.code)) return equal(a, x.left, b, y.left) && equal(a, x.right, b, y.right);
  if (x.code == code::conditional) {
    if (!equal(a, x.left, b, y.left) || !node_index(a, x.right) || !node_index(b, y.right)) {
      return false;
    }
    const Node& xr = a.nodes[static_cast<std::size_t>(x.right)];
    const Node& yr = b.nodes[static_cast<std::size_t>(y.right)];
    return equal(a, xr.left, b, yr.left) && equal(a, xr.right, b, yr.right);
  }
  return same_operand(operand_at(a, x.left), operand_at(b, y.left));
}

// Writes a branch as left side, operator keyword, right side and BRACKET, so (A + B) * C goes out
// as A, PLUS, B, BRACKET, TIMES, C, BRACKET. run.mode decides how a node that is not an operator
// is taken: as a comparison in a restriction, otherwise as a conditional or an operand.
class ExpressionWriter {
 public:
  ExpressionWriter(ViewRun& run, const Expression& e) : run_(run), e_(e) {}

  Status node(int i) {
    if (!node_index(e_, i)) return run_.damaged();
    const Node& n = e_.nodes[static_cast<std::size_t>(i)];
    const int c = n.code;
    if (is_operator(c)) {
      if (const Status st = node(n.left); !st.ok()) return st;
      if (const Status st = operator_keyword(c); !st.ok()) return st;
      if (const Status st = node(n.right); !st.ok()) return st;
      // Text expressions are entered as a plain chain of parts, without BRACKET.
      if (run_.mode == ExpressionMode::user_defined && dictionary::is_text_type(run_.computed_type)) {
        return {};
      }
      return run_.out.write_keyword("BRACKET", kEnd);
    }
    if (run_.mode == ExpressionMode::restriction) return comparison(n.left, c, n.right);
    if (c != code::conditional) return operand(operand_at(e_, n.left));
    const Status st = conditional(n);
    // Operands inside the conditional may have cleared the flag. The COMPLETE written by
    // conditional() ends only the conditional, so the flag is set again for user_defined_field to
    // write the one that ends the whole expression.
    run_.complete = true;
    return st;
  }

 private:
  Status conditional(const Node& n) {
    ScriptWriter& out = run_.out;
    if (const Status st = out.write_keyword("CONDITIONAL", kEnd); !st.ok()) return st;
    // The condition consists of comparisons, which node() writes only in restriction mode. The
    // mode is put back before the status is tested, so a failure does not leave it changed.
    run_.mode = ExpressionMode::restriction;
    const Status condition = node(n.left);
    run_.mode = ExpressionMode::user_defined;
    if (!condition.ok()) return condition;
    if (const Status st = out.write_keyword("THEN", kEnd); !st.ok()) return st;
    if (!node_index(e_, n.right)) return run_.damaged();
    const Node& values = e_.nodes[static_cast<std::size_t>(n.right)];
    if (const Status st = node(values.left); !st.ok()) return st;
    if (const Status st = out.write_keyword("ELSE", kEnd); !st.ok()) return st;
    if (const Status st = node(values.right); !st.ok()) return st;
    return run_.out.write_complete(kEnd);
  }

  Status operator_keyword(int c) {
    if (run_.mode == ExpressionMode::user_defined && dictionary::is_text_type(run_.computed_type)) {
      if (c == 274) return run_.out.write_keyword("CONCAT", kEnd);
      if (c == 276) return run_.out.write_keyword("APPEND", kEnd);
      // Any other operator code in a text expression writes nothing and still answers ok.
      return {};
    }
    // Stays -1 for a code outside both ranges; that and an index past the table answer damaged
    // instead of reading outside kOperators.
    int entry = -1;
    if (c >= 1 && c < 256) entry = c - 1;
    if (c >= code::first_operator) entry = c - code::first_operator + 11;
    if (entry < 0 || entry >= static_cast<int>(kOperators.size())) return run_.damaged();
    return run_.out.write_keyword(kOperators[static_cast<std::size_t>(entry)], kEnd);
  }

  Status operand(const Operand* o) {
    if (o == nullptr) return run_.damaged();
    ScriptWriter& out = run_.out;
    const bool user = run_.mode == ExpressionMode::user_defined;
    if (!o->constant()) {
      if (const Status st = out.write_choice(dictionary::view_of(o->field), kEnd); !st.ok()) {
        return st;
      }
      if (user && is_date_time_logical(o->type)) run_.complete = false;
      return {};
    }
    // A constant in a computed field is typed in the field's type; in a restriction, or in the
    // condition of a conditional, it keeps its own.
    const std::uint8_t t = user ? run_.computed_type : o->type;
    // A date or time constant with decimals of 1 stands for the current one: its bytes are not
    // formatted, and run.complete stays as it is.
    if (is_date_time(t) && o->decimals == 1) return out.write_keyword("CURRENT", kEnd);
    if (const Status st = out.write_constant(kEnd); !st.ok()) return st;

    std::string mask = run_.field_mask;
    mask.resize(kMaskLength, ' ');
    std::uint8_t decimals = o->decimals;
    if (is_float(t)) {
      decimals = o->decimals & 0x7F;
      // Exponent form is replaced by a fixed mask, and the flag bit is already gone from decimals.
      // With 2 decimals the point lands at index 17, leaving two digit positions behind it.
      if ((o->decimals & 0x80) != 0) {
        mask = "-" + std::string(kMaskLength - 1, 'Z');
        if (decimals <= kMaskLength - 1) mask[kMaskLength - 1 - decimals] = '.';
      }
    }
    const std::size_t used = mask.find_last_not_of(' ');
    if (used != std::string::npos) {
      const char first = mask.front();
      const char last = mask[used];
      // format_constant keeps only digits, "e", "E", "+" and "-" of a number, so a negative value
      // shown in brackets would lose its sign. "(ZZZ.ZZ)" therefore becomes "-ZZZ.ZZ" and a blank.
      if ((first == '{' && last == '}') || (first == '(' && last == ')')) {
        mask.front() = '-';
        mask[used] = ' ';
      }
    }
    const ValueFormat format{t, static_cast<std::uint16_t>(o->value.size()), -20, decimals};
    const std::string typed = format_constant(format, o->value, mask, run_.clock);
    const std::string_view text = dictionary::trim_blanks(typed);
    if (const Status st = out.write_text(text, kEnd); !st.ok()) return st;
    if (user && is_date_time_logical(t)) run_.complete = false;
    return {};
  }

  // One side of a comparison: an operand, or a branch that is the
  // expression of a computed field of the view, named by its heading.
  Status side(int i) {
    if (!node_index(e_, i)) return run_.damaged();
    const Node& n = e_.nodes[static_cast<std::size_t>(i)];
    if (n.code == code::operand) return operand(operand_at(e_, n.left));
    // A branch that is no single operand can only be chosen by the name of a field, so the first
    // computed field with an equal expression is taken. This needs run.entries, which
    // read_view_buffer fills, for the heading.
    for (std::size_t f = 0; f < run_.fields.size() && f < run_.entries.size(); ++f) {
      const ViewField& field = run_.fields[f];
      if (!field.computed() || !field.expression) continue;
      const int root = root_of(*field.expression);
      if (root < 0 || !equal(e_, i, *field.expression, root)) continue;
      std::string heading = run_.entries[f].heading;
      heading.resize(dictionary::kNameLength, ' ');
      return run_.out.write_choice(heading, kEnd);
    }
    run_.console.write(
        "Unable to recreate views which restrict on\r\nvalues which are not fields in the "
        "view.\r\n");
    return Status::reported();
  }

  Status comparison(int left, int c, int right) {
    if (const Status st = side(left); !st.ok()) return st;
    if (const Status st = operator_keyword(c); !st.ok()) return st;
    return side(right);
  }

  ViewRun& run_;
  const Expression& e_;
};

}  // namespace

bool well_formed(const Expression& e) {
  const int root = root_of(e);
  return root >= 0 && TreeCheck(e).node(root);
}

// For a computed field, run.mode, run.computed_type and run.field_mask must be set before the
// call, as user_defined_field does; they steer the keywords and the form of the constants.
Status write_expression(ViewRun& run, const Expression& e) {
  const int root = root_of(e);
  if (root < 0) return run.damaged();
  return ExpressionWriter(run, e).node(root);
}

Status read_expression(ViewRun& run, std::optional<Expression>& out) {
  // Each field operand's names are looked up as soon as it has been read,
  // before the next operand (and any continuation record) is read.
  Status resolved;
  const auto resolve = [&](Operand& o) {
    if (o.constant()) return true;
    std::uint16_t file_id = static_cast<std::uint16_t>(o.file_id);
    // Only version 2 finds the operand's file by its name; otherwise the stored file id is used as
    // it is.
    if (run.version == 2) {
      const FileLookup file = find_file_by_name(run, o.file);
      resolved = file.status;
      if (!resolved.ok()) return false;
      file_id = file.id.value_or(kNoFile);
    }
    const FieldLookup field = find_field_by_name(run, file_id, o.field);
    resolved = field.status;
    if (!resolved.ok()) return false;
    o.field = field.record.name;
    return true;
  };
  const dictionary::view::ViewStatus read =
      dictionary::view::read_expression(run.reader, out, resolve);
  // A failed lookup is answered ahead of the read's own status, because the callback can tell the
  // reader only true or false.
  if (!resolved.ok()) return resolved;
  if (read.is_damaged()) return run.damaged();
  if (!read.ok()) return read;
  if (out && !well_formed(*out)) {
    // A tree that cannot be walked is dropped, so nothing later meets it in the field or the
    // restriction.
    out.reset();
    return run.damaged();
  }
  return {};
}

}  // namespace lorvik::translator
