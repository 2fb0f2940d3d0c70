// The manifest lookup and its cache. The cache is the one piece of global mutable
// state in the core: the compiler calls the macros many times per crate, often
// from several threads, and every call asks the same question of the same file.
#include "manifest/manifest.h"

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "manifest/files.h"
#include "manifest/toml.h"
#include "support/ordered_map.h"

namespace lv::manifest {

namespace {

std::string quoted(const std::string& path) { return "`" + path + "`"; }

PackageLookup lookup_failure(std::string description) {
  return PackageLookup{PackageLookup::Kind::Failure, {}, std::move(description)};
}

// A manifest as read: its stamp (taken before reading, so that a change made
// while we read shows as a change next time) and its document.
struct Manifest {
  std::string path;
  FileStamp stamp;
  TomlTable root;
};

// A manifest read, or why it could not be. A malformed manifest stays so until
// it changes, so that failure is cached like an answer, under `stamp`.
struct ManifestRead {
  std::optional<Manifest> manifest;
  std::optional<FileStamp> stamp;
  std::string failure;
  bool malformed = false;
};

ManifestRead read_manifest(const std::string& path) {
  ManifestRead read;
  FileStamp stamp;
  std::string reason;
  if (!stamp_of(path, stamp, reason)) {
    read.failure = "cannot read " + quoted(path) + ": " + reason;
    return read;
  }
  read.stamp = stamp;
  std::string text;
  if (!read_file(path, text, reason)) {
    read.failure = "cannot read " + quoted(path) + ": " + reason;
    return read;
  }
  auto parsed = parse_toml(text);
  if (!parsed.ok) {
    read.failure =
        "cannot parse " + quoted(path) + ", line " + std::to_string(parsed.error.line) + ": " + parsed.error.message;
    read.malformed = true;
    return read;
  }
  read.manifest = Manifest{path, *read.stamp, std::move(parsed.root)};
  return read;
}

const TomlTable* table_at(const TomlTable& table, std::string_view key) {
  const TomlValue* value = table.find(key);
  return value == nullptr ? nullptr : value->as_table();
}

const std::string* string_at(const TomlTable& table, std::string_view key) {
  const TomlValue* value = table.find(key);
  return value == nullptr ? nullptr : value->as_string();
}

// The dependency tables of a manifest, most preferred first: each kind at the
// top level, then under every target.
std::vector<const TomlTable*> dependency_tables(const TomlTable& root) {
  static constexpr std::string_view kKinds[][2] = {
      {"dependencies", ""},
      {"dev-dependencies", "dev_dependencies"},
      {"build-dependencies", "build_dependencies"},
  };
  std::vector<const TomlTable*> tables;
  auto add = [&tables](const TomlTable& owner, const std::string_view(&spellings)[2]) {
    for (std::string_view name : spellings) {
      const TomlTable* table = name.empty() ? nullptr : table_at(owner, name);
      if (table != nullptr) {
        tables.push_back(table);
      }
    }
  };
  const TomlTable* targets = table_at(root, "target");
  for (const auto& spellings : kKinds) {
    add(root, spellings);
    for (std::size_t i = 0; targets != nullptr && i < targets->size(); ++i) {
      if (const TomlTable* platform = targets->value(i).as_table()) {
        add(*platform, spellings);
      }
    }
  }
  return tables;
}

// One lookup, with what it read, so that the cache can tell when it goes stale.
struct Lookup {
  const std::string& manifest_dir;
  std::string_view package;
  Manifest member;
  // The workspace root, once consulted (null `root` until then).
  std::optional<Manifest> workspace;
  const TomlTable* root = nullptr;
  bool root_is_member = false;
  // Set when no workspace root could be read; such an answer depends on files
  // that were not recorded, so it is not cached.
  bool root_missing = false;

  // Finds and reads the workspace root; a description when there is none.
  std::optional<std::string> load_workspace() {
    if (root != nullptr) {
      return std::nullopt;
    }
    if (table_at(member.root, "workspace") != nullptr) {
      root_is_member = true;
      root = &member.root;
      return std::nullopt;
    }
    const TomlTable* package_table = table_at(member.root, "package");
    const std::string* explicit_root = package_table == nullptr ? nullptr : string_at(*package_table, "workspace");
    std::vector<std::string> candidates;
    if (explicit_root != nullptr) {
      candidates.push_back(lexically_normal(join(join(manifest_dir, *explicit_root), "Cargo.toml")));
    } else {
      for (std::string dir = manifest_dir;;) {
        std::string parent = parent_of(dir);
        if (parent.empty() || parent == dir) break;
        dir = std::move(parent);
        candidates.push_back(join(dir, "Cargo.toml"));
      }
    }
    for (const std::string& candidate : candidates) {
      if (explicit_root == nullptr && !exists(candidate)) {
        continue;
      }
      ManifestRead read = read_manifest(candidate);
      if (!read.manifest) {
        return read.failure;
      }
      if (table_at(read.manifest->root, "workspace") != nullptr) {
        workspace = std::move(read.manifest);
        root = &workspace->root;
        return std::nullopt;
      }
      if (explicit_root != nullptr) {
        return quoted(candidate) + ", named by `package.workspace` in " + quoted(member.path) +
               ", has no `[workspace]` table";
      }
    }
    return "no workspace root for " + quoted(member.path) +
           ": no Cargo.toml with a `[workspace]` table in its directory's parents";
  }

  // Whether the dependency declared as `key` = `value` is the package. Sets
  // `failure` when an inherited declaration cannot be resolved.
  bool names_package(const std::string& key, const TomlValue& value, std::optional<std::string>& failure) {
    const TomlTable* spec = value.as_table();
    if (spec == nullptr) {
      return key == package;
    }
    if (const std::string* renamed = string_at(*spec, "package")) {
      return *renamed == package;
    }
    const TomlValue* inherited = spec->find("workspace");
    if (inherited == nullptr || inherited->as_bool() == nullptr || !*inherited->as_bool()) {
      return key == package;
    }
    if (std::optional<std::string> missing = load_workspace()) {
      root_missing = true;
      failure =
          "dependency `" + key + "` of " + quoted(member.path) + " is inherited from the workspace, but " + *missing;
      return false;
    }
    const TomlTable* workspace_table = table_at(*root, "workspace");
    const TomlTable* shared = workspace_table == nullptr ? nullptr : table_at(*workspace_table, "dependencies");
    const TomlValue* declared = shared == nullptr ? nullptr : shared->find(key);
    if (declared == nullptr) {
      if (key == package) {
        failure = "dependency `" + key + "` of " + quoted(member.path) +
                  " is inherited from the workspace, but `[workspace.dependencies]` in " +
                  quoted(root_is_member ? member.path : workspace->path) + " does not declare it";
      }
      return false;
    }
    const TomlTable* declared_spec = declared->as_table();
    const std::string* renamed = declared_spec == nullptr ? nullptr : string_at(*declared_spec, "package");
    return renamed != nullptr ? *renamed == package : key == package;
  }

  PackageLookup answer() {
    const TomlTable* package_table = table_at(member.root, "package");
    const std::string* own_name = package_table == nullptr ? nullptr : string_at(*package_table, "name");
    if (own_name != nullptr && *own_name == package) {
      return PackageLookup{PackageLookup::Kind::IsCrate, {}, {}};
    }
    for (const TomlTable* table : dependency_tables(member.root)) {
      for (std::size_t i = 0; i < table->size(); ++i) {
        std::optional<std::string> failure;
        bool found = names_package(table->key(i), table->value(i), failure);
        if (failure) {
          return lookup_failure(std::move(*failure));
        }
        if (found) {
          std::string name = table->key(i);
          for (char& c : name) {
            if (c == '-') {
              c = '_';
            }
          }
          return PackageLookup{PackageLookup::Kind::Dependency, std::move(name), {}};
        }
      }
    }
    return lookup_failure("no dependency on package `" + std::string(package) + "` in " + quoted(member.path) +
                          " (looked in `[dependencies]`, `[dev-dependencies]`, `[build-dependencies]` "
                          "and their `[target.*]` forms)");
  }
};

struct CacheEntry {
  FileStamp manifest;
  // The workspace root consulted, when it is another file.
  std::optional<std::pair<std::string, FileStamp>> root;
  PackageLookup answer;
};

struct Cache {
  std::mutex mutex;
  // Entries under their keys, in the order first stored.
  support::OrderedMap<CacheEntry> entries;

  // The entry under `key`, or null. Requires the mutex.
  CacheEntry* find(std::string_view key) { return entries.find(key); }
  // Stores `entry` under `key`, replacing what was there. Requires the mutex.
  void store(const std::string& key, CacheEntry entry) {
    if (CacheEntry* existing = find(key)) {
      *existing = std::move(entry);
      return;
    }
    entries.insert(key, std::move(entry));
  }
};

Cache& cache() {
  static Cache instance;
  return instance;
}

bool still_valid(const CacheEntry& entry, const std::string& manifest) {
  FileStamp now;
  std::string reason;
  if (!stamp_of(manifest, now, reason) || now != entry.manifest) {
    return false;
  }
  if (entry.root) {
    FileStamp root_now;
    return stamp_of(entry.root->first, root_now, reason) && root_now == entry.root->second;
  }
  return true;
}

}  // namespace

PackageLookup lookup_package(const std::string& manifest_dir, std::string_view package) {
  // An absolute directory path without a trailing separator, so that every
  // spelling of one directory shares a cache entry and walking up stays simple.
  std::string dir = normal_dir(manifest_dir);
  std::string path = join(dir, "Cargo.toml");
  std::string key = path + '\n' + std::string(package);
  Cache& shared = cache();
  std::optional<CacheEntry> cached;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (const CacheEntry* entry = shared.find(key)) {
      cached = *entry;
    }
  }
  // The files are looked at without holding the lock.
  if (cached && still_valid(*cached, path)) {
    return cached->answer;
  }
  // Read and decide outside the lock: lookups of other manifests need not wait,
  // and two threads racing on one manifest reach the same answer.
  ManifestRead read = read_manifest(path);
  if (!read.manifest) {
    PackageLookup failure = lookup_failure(read.failure);
    if (read.malformed) {
      std::lock_guard<std::mutex> lock(shared.mutex);
      shared.store(key, CacheEntry{*read.stamp, std::nullopt, failure});
    }
    return failure;
  }
  Lookup lookup{dir, package, std::move(*read.manifest), std::nullopt, nullptr, false, false};
  PackageLookup answer = lookup.answer();
  if (!lookup.root_missing) {
    CacheEntry entry{lookup.member.stamp, std::nullopt, answer};
    if (lookup.workspace) {
      entry.root = std::make_pair(lookup.workspace->path, lookup.workspace->stamp);
    }
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.store(key, std::move(entry));
  }
  return answer;
}

}  // namespace lv::manifest
