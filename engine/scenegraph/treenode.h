#pragma once
// The intrusive node tree every drawable thing lives in. A node knows its
// parent, first and last child and both siblings; children are not owned:
// destroying a node orphans its children and unlinks it from its parent.

namespace dav {

class TreeNodeBase {
 public:
  TreeNodeBase() = default;
  virtual ~TreeNodeBase();
  // Copies never copy links.
  TreeNodeBase(const TreeNodeBase&) {}
  TreeNodeBase& operator=(const TreeNodeBase&) { return *this; }

  // Unlinks `child` from where it is and appends it as the last child.
  // Refused (false, nothing changes) for null, and with a diagnostic for
  // this node itself or one of its ancestors.
  bool AddChild(TreeNodeBase* child);
  // Unlinks this node from its parent and siblings (children stay).
  void Detach();

  TreeNodeBase* GetParentBase() const { return parent_; }
  TreeNodeBase* GetFirstChildBase() const { return firstChild_; }
  TreeNodeBase* GetLastChildBase() const { return lastChild_; }
  TreeNodeBase* GetNextSiblingBase() const { return nextSibling_; }
  TreeNodeBase* GetPreviousSiblingBase() const { return previousSibling_; }

 private:
  TreeNodeBase* parent_ = nullptr;
  TreeNodeBase* firstChild_ = nullptr;
  TreeNodeBase* lastChild_ = nullptr;
  TreeNodeBase* nextSibling_ = nullptr;
  TreeNodeBase* previousSibling_ = nullptr;
};

// The typed layer: every node of a T tree is a T.
template <typename T>
class TreeNode : public TreeNodeBase {
 public:
  T* GetParent() const { return static_cast<T*>(GetParentBase()); }
  T* GetFirstChild() const { return static_cast<T*>(GetFirstChildBase()); }
  T* GetLastChild() const { return static_cast<T*>(GetLastChildBase()); }
  T* GetNextSibling() const { return static_cast<T*>(GetNextSiblingBase()); }
  T* GetPreviousSibling() const { return static_cast<T*>(GetPreviousSiblingBase()); }
};

}  // namespace dav
