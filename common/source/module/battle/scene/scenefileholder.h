#pragma once
// The base of every node whose content lives in one file (models, effects,
// sub-scenes, sequences, waves): the file the message names, below "data/".
// A bare holder plays nothing and draws nothing; subclasses that build
// their own path override GetFilePath, and their loading code always asks
// the virtual, so a subclass's rule reaches the shared load.

#include <memory>
#include <string>

#include "common/source/module/battle/scene/scenenode.h"

namespace dav {
class Texture;
}

namespace Scene {

// What file and folder holders share: the path the message names, below
// "data/"; a bare holder plays and draws nothing.
class ScenePathHolder : public SceneNodeContainer {
 public:
  using SceneNodeContainer::SceneNodeContainer;

  void Advance(float step) override { (void)step; }
  dav::RenderNode* Draw(SceneDrawParam& param, const SceneNodeList& overrideNodes) override;

  // The part of the path after the last '/' or '\\', "." when the path
  // ends with a separator.
  virtual std::string GetFileName() const;
  // Join ("data/", the path).
  virtual std::string GetFilePath() const;

 protected:
  // The path as the message holds it.
  virtual const std::string& GetHeldPath() const = 0;
};

class SceneFileHolder : public ScenePathHolder {
 public:
  using ScenePathHolder::ScenePathHolder;

 protected:
  // FileHolder.file_path.
  const std::string& GetHeldPath() const override;
};

// A file holder that owns one texture, loaded from the ".dds" file its
// path names (whatever extension the path has) when the node is set up
// (on the scene's loading thread) and drawn by subclasses on the main
// thread. A class that can flip and is flipped loads the "_r" file of a
// cut-in picture when one exists. A missing or undecodable file leaves the
// texture null, silently; each subclass decides what it draws then.
class SceneTextureHolder : public SceneFileHolder {
 public:
  using SceneFileHolder::SceneFileHolder;
  ~SceneTextureHolder() override;

  // Drops a texture of an earlier set-up, then loads GetFilePath's file.
  void Setup() override;
  std::string GetFileName() const override;
  std::string GetFilePath() const override;
  // Owned by the holder; null until loaded.
  dav::Texture* GetTexture() const { return texture.get(); }

 private:
  std::unique_ptr<dav::Texture> texture;
};

// The base of nodes whose content is a folder of files: the folder the
// message names, below "data/". A bare holder plays and draws nothing.
class SceneDirectoryHolder : public ScenePathHolder {
 public:
  using ScenePathHolder::ScenePathHolder;

 protected:
  // DirectoryHolder.directory_path (its file name: the last folder's).
  const std::string& GetHeldPath() const override;
};

// Path joining as scene data means it: a, then '/' unless a is empty or
// ends with '/', or b is empty or begins with '/', then b.
std::string JoinDataPath(const std::string& a, const std::string& b);
// The part after the last '/' or '\\'; "." when the path ends with one;
// the whole text without a separator.
std::string FileNameOf(const std::string& path);
// A path of the scene data that would reach outside the data folder (an
// absolute one, or one that climbs out with ".."); nodes refuse to load
// it, with one line naming it. An empty path stays inside (it names no
// file).
bool LeavesDataFolder(const std::string& relative);
// `name` with its extension (from its last '.') replaced by `extension`,
// which is appended to a name without a dot and to "." and "..".
std::string WithExtension(const std::string& name, const char* extension);
// "data/" joined with the folder of `file` (all before its last '/' or
// '\\', nothing without one), then with `name`: a file beside `file`.
std::string DataPathBeside(const std::string& file, const std::string& name);

}  // namespace Scene
