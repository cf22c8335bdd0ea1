// Writes view files of releases before 4.00 (".vtb"; the format is in
// upgrade/old_view.h and docs/upgrade.md) for UPGRADE's fixtures, the
// old-release sample and the fuzz corpus.  Not linked into the programs.
//
//   OldViewFile v;
//   v.heading = std::string(80, ' ') + "Name      Amount";
//   v.files.push_back({"CUSTOMERS"});
//   v.fields.push_back(OldViewFile::field("Name", "CUSTOMERS", Type::string, 10, 0, 10));
//   v.restriction = OldViewFile::compare(1, "Name", Type::string, "Smith");
//   write_file(path, v.encode());
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/records.h"

namespace lorvik::dictionary {

struct OldViewFile {
  struct Join {
    std::uint16_t offset = 0;
    std::uint8_t used = 0;
  };
  struct File {
    std::string name;
    std::uint8_t join_index = 0;
    std::uint8_t join_flags = 0;
    std::string join_file;
    std::array<Join, 4> joins{};
  };
  struct Sort {
    std::string field;
    std::uint16_t flags = 0;
    std::uint16_t size = 0;
    std::int16_t id = 1;  // any value but -1
  };
  struct Node {
    std::int16_t code;
    std::int16_t parent;
    std::int16_t left;
    std::int16_t right;
  };
  struct Operand {
    std::int16_t file_id = 1;
    std::uint16_t field_id = 1;  // 0: a constant
    std::uint8_t type = 0;
    std::uint8_t decimals = 0;
    Bytes value;                 // its size is the value length word
    std::string field_name;      // a field operand's
    // Bytes written in place of the value (a code above 17 reads 10).
    std::optional<Bytes> stored_value;
  };
  struct Expression {
    std::vector<Node> nodes;
    std::vector<Operand> operands;
  };
  struct Field {
    std::int16_t file_id = 1;   // 0 with field id 0: a computed field
    std::uint16_t field_id = 1;
    std::uint16_t size = 0;
    std::uint8_t type = 0;
    std::uint8_t summary = 0;
    std::int16_t column = 0;
    std::int16_t width = 0;
    std::uint8_t flags = 0;
    std::uint8_t decimals = 0;
    std::string field_name;
    std::string file_name;
    Expression expression;  // a computed field's
    std::string mask;       // written with flags 0x08 and 0x20 (20 characters)
  };

  std::string signature = "lvt2.1";
  std::string view_name;
  std::string heading;
  std::vector<File> files;
  std::uint8_t sort_answer = 0;
  std::uint8_t user_defined_sort = 1;
  std::vector<Sort> sort;
  std::vector<Field> fields;
  Expression restriction;

  static File file(std::string name, std::uint8_t join_index = 0, std::uint8_t join_flags = 0,
                   std::string join_file = {});
  static Field field(std::string name, std::string file, Type type, std::uint16_t size,
                     std::int16_t column, std::int16_t width, std::uint8_t flags = 0);
  static Field computed(Type type, std::uint16_t size, std::int16_t column, std::int16_t width,
                        Expression expression);
  // One old comparison of a field with a constant: node {code, -1, 0, -1},
  // operand 0 the field with the constant as its value.
  static Expression compare(std::int16_t code, std::string field, Type type, std::string value);

  Bytes encode() const;
};

}  // namespace lorvik::dictionary
