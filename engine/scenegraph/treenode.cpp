#include "engine/scenegraph/treenode.h"

#include "native/log.h"

namespace dav {

TreeNodeBase::~TreeNodeBase() {
  for (TreeNodeBase* child = firstChild_; child;) {
    TreeNodeBase* next = child->nextSibling_;
    child->parent_ = nullptr;
    child->nextSibling_ = nullptr;
    child->previousSibling_ = nullptr;
    child = next;
  }
  firstChild_ = nullptr;
  lastChild_ = nullptr;
  Detach();
}

void TreeNodeBase::Detach() {
  if (parent_) {
    if (parent_->firstChild_ == this) parent_->firstChild_ = nextSibling_;
    if (parent_->lastChild_ == this) parent_->lastChild_ = previousSibling_;
  }
  if (previousSibling_) previousSibling_->nextSibling_ = nextSibling_;
  if (nextSibling_) nextSibling_->previousSibling_ = previousSibling_;
  parent_ = nullptr;
  nextSibling_ = nullptr;
  previousSibling_ = nullptr;
}

bool TreeNodeBase::AddChild(TreeNodeBase* child) {
  if (!child) return false;
  // A node under itself would make every walk of the tree endless.
  for (const TreeNodeBase* node = this; node; node = node->parent_) {
    if (node == child) {
      native::Log(
          "## dav::TreeNodeBase::AddChild - a node cannot become a child of itself or of "
          "its own descendant\n");
      return false;
    }
  }
  child->Detach();
  child->parent_ = this;
  child->previousSibling_ = lastChild_;
  if (lastChild_) {
    lastChild_->nextSibling_ = child;
  } else {
    firstChild_ = child;
  }
  lastChild_ = child;
  return true;
}

}  // namespace dav
