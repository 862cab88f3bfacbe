// The program tree of sub-program calls: the root is the main script, its
// children the calls, nested as the calls are. GUI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zovo {

struct ProgramNode {
  std::string text;
  ProgramNode* parent = nullptr;
  std::vector<std::unique_ptr<ProgramNode>> children;
};

class ProgramTree {
 public:
  /// An empty tree gets a root node with the text " ".
  ProgramTree();

  ProgramNode& root() { return *root_; }
  const ProgramNode& root() const { return *root_; }
  /// Adds a child with the text at the end of `parent`'s children.
  ProgramNode& addChild(ProgramNode& parent, std::string text);
  /// Removes every child of `node` (the selection moves to `node` when it
  /// was among them).
  void removeChildren(ProgramNode& node);
  /// Removes `node` with its children; the root stays.
  void remove(ProgramNode* node);
  /// The selected node; nullptr when none is.
  ProgramNode* selected() const { return selected_; }
  void select(ProgramNode* node) { selected_ = node; }
  /// Whether `node` belongs to the tree.
  bool contains(const ProgramNode* node) const;

 private:
  std::unique_ptr<ProgramNode> root_;
  ProgramNode* selected_ = nullptr;
};

}  // namespace zovo
