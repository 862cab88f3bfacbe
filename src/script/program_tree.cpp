// The program tree.
#include "script/program_tree.h"

#include <algorithm>

namespace zovo {

namespace {

// Walks up the parent chain; a node counts as within itself.
bool within(const ProgramNode* node, const ProgramNode* ancestor) {
  for (; node; node = node->parent)
    if (node == ancestor) return true;
  return false;
}

// A depth-first search from `at`, used to reject nodes that belong to no part of this tree.
bool findIn(const ProgramNode& at, const ProgramNode* node) {
  if (&at == node) return true;
  for (const auto& c : at.children)
    if (findIn(*c, node)) return true;
  return false;
}

}  // namespace

ProgramTree::ProgramTree() : root_(std::make_unique<ProgramNode>()) { root_->text = ' '; }

ProgramNode& ProgramTree::addChild(ProgramNode& parent, std::string text) {
  auto node = std::make_unique<ProgramNode>();
  node->text = std::move(text);
  node->parent = &parent;
  parent.children.push_back(std::move(node));
  return *parent.children.back();
}

void ProgramTree::removeChildren(ProgramNode& node) {
  // The selection moves before the clear, because clearing destroys the children and would leave
  // selected_ dangling; a selected `node` itself stays selected.
  if (selected_ && selected_ != &node && within(selected_, &node)) selected_ = &node;
  node.children.clear();
}

void ProgramTree::remove(ProgramNode* node) {
  // Null, the root, and nodes of other trees are ignored.
  if (!node || node == root_.get() || !contains(node)) return;
  if (selected_ && within(selected_, node)) selected_ = node->parent;
  auto& siblings = node->parent->children;
  // Erasing the owning pointer destroys the node and its whole subtree.
  siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == node; }),
                 siblings.end());
}

bool ProgramTree::contains(const ProgramNode* node) const { return node && findIn(*root_, node); }

}  // namespace zovo
