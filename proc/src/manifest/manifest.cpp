// The manifest lookup and its cache. The cache is the one piece of global mutable
// state in the core: the compiler calls the macros many times per crate, often
// from several threads, and every call asks the same question of the same file.
#include "manifest/manifest.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "manifest/toml.h"

namespace lv::manifest {

namespace fs = std::filesystem;

namespace {

// What tells us a file is unchanged since we read it.
struct FileStamp {
  fs::file_time_type mtime;
  std::uintmax_t size = 0;
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stamp_of(const fs::path& path, std::error_code& ec) {
  FileStamp stamp;
  stamp.mtime = fs::last_write_time(path, ec);
  if (ec) {
    return std::nullopt;
  }
  stamp.size = fs::file_size(path, ec);
  if (ec) {
    return std::nullopt;
  }
  return stamp;
}

std::string quoted(const fs::path& path) { return "`" + path.string() + "`"; }

// A manifest as read: its stamp (taken before reading, so that a change made
// while we read shows as a change next time) and its document.
struct Manifest {
  fs::path path;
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

ManifestRead read_manifest(const fs::path& path) {
  ManifestRead read;
  std::error_code ec;
  read.stamp = stamp_of(path, ec);
  if (!read.stamp) {
    read.failure = "cannot read " + quoted(path) + ": " + ec.message();
    return read;
  }
  auto os_reason = [](int err) { return err != 0 ? std::generic_category().message(err) : "unknown error"; };
  errno = 0;
#ifdef _WIN32
  std::FILE* in = _wfopen(path.c_str(), L"rb");
#else
  std::FILE* in = std::fopen(path.c_str(), "rb");
#endif
  if (in == nullptr) {
    read.failure = "cannot read " + quoted(path) + ": " + os_reason(errno);
    return read;
  }
  std::string text;
  char buf[16384];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) {
    text.append(buf, n);
  }
  bool failed = std::ferror(in) != 0;
  int err = errno;
  std::fclose(in);
  if (failed) {
    read.failure = "cannot read " + quoted(path) + ": " + os_reason(err);
    return read;
  }
  auto parsed = parse_toml(text);
  if (auto* error = std::get_if<TomlError>(&parsed)) {
    read.failure = "cannot parse " + quoted(path) + ", line " + std::to_string(error->line) + ": " + error->message;
    read.malformed = true;
    return read;
  }
  read.manifest = Manifest{path, *read.stamp, std::move(std::get<TomlTable>(parsed))};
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
    for (std::size_t i = 0; targets != nullptr && i < targets->entries.size(); ++i) {
      if (const TomlTable* platform = targets->entries[i].value.as_table()) {
        add(*platform, spellings);
      }
    }
  }
  return tables;
}

// One lookup, with what it read, so that the cache can tell when it goes stale.
struct Lookup {
  const fs::path& manifest_dir;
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
    std::vector<fs::path> candidates;
    if (explicit_root != nullptr) {
      candidates.push_back((manifest_dir / *explicit_root / "Cargo.toml").lexically_normal());
    } else {
      for (fs::path dir = manifest_dir; dir.has_parent_path() && dir.parent_path() != dir;) {
        dir = dir.parent_path();
        candidates.push_back(dir / "Cargo.toml");
      }
    }
    for (const fs::path& candidate : candidates) {
      std::error_code ec;
      if (explicit_root == nullptr && !fs::exists(candidate, ec)) {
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

  // Whether the dependency declared by `entry` is the package. Sets `failure`
  // when an inherited declaration cannot be resolved.
  bool names_package(const TomlEntry& entry, std::optional<std::string>& failure) {
    const TomlTable* spec = entry.value.as_table();
    if (spec == nullptr) {
      return entry.key == package;
    }
    if (const std::string* renamed = string_at(*spec, "package")) {
      return *renamed == package;
    }
    const TomlValue* inherited = spec->find("workspace");
    if (inherited == nullptr || inherited->as_bool() == nullptr || !*inherited->as_bool()) {
      return entry.key == package;
    }
    if (std::optional<std::string> missing = load_workspace()) {
      root_missing = true;
      failure = "dependency `" + entry.key + "` of " + quoted(member.path) + " is inherited from the workspace, but " +
                *missing;
      return false;
    }
    const TomlTable* workspace_table = table_at(*root, "workspace");
    const TomlTable* shared = workspace_table == nullptr ? nullptr : table_at(*workspace_table, "dependencies");
    const TomlValue* declared = shared == nullptr ? nullptr : shared->find(entry.key);
    if (declared == nullptr) {
      if (entry.key == package) {
        failure = "dependency `" + entry.key + "` of " + quoted(member.path) +
                  " is inherited from the workspace, but `[workspace.dependencies]` in " +
                  quoted(root_is_member ? member.path : workspace->path) + " does not declare it";
      }
      return false;
    }
    const TomlTable* declared_spec = declared->as_table();
    const std::string* renamed = declared_spec == nullptr ? nullptr : string_at(*declared_spec, "package");
    return renamed != nullptr ? *renamed == package : entry.key == package;
  }

  PackageLookup answer() {
    const TomlTable* package_table = table_at(member.root, "package");
    const std::string* own_name = package_table == nullptr ? nullptr : string_at(*package_table, "name");
    if (own_name != nullptr && *own_name == package) {
      return PackageIsCrate{};
    }
    for (const TomlTable* table : dependency_tables(member.root)) {
      for (const TomlEntry& entry : table->entries) {
        std::optional<std::string> failure;
        bool found = names_package(entry, failure);
        if (failure) {
          return PackageLookupFailure{*failure};
        }
        if (found) {
          std::string name = entry.key;
          std::ranges::replace(name, '-', '_');
          return PackageDependency{name};
        }
      }
    }
    return PackageLookupFailure{"no dependency on package `" + std::string(package) + "` in " + quoted(member.path) +
                                " (looked in `[dependencies]`, `[dev-dependencies]`, `[build-dependencies]` "
                                "and their `[target.*]` forms)"};
  }
};

struct CacheEntry {
  FileStamp manifest;
  // The workspace root consulted, when it is another file.
  std::optional<std::pair<fs::path, FileStamp>> root;
  PackageLookup answer;
};

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, CacheEntry> entries;
};

Cache& cache() {
  static Cache instance;
  return instance;
}

bool still_valid(const CacheEntry& entry, const fs::path& manifest) {
  std::error_code ec;
  std::optional<FileStamp> now = stamp_of(manifest, ec);
  if (!now || *now != entry.manifest) {
    return false;
  }
  if (entry.root) {
    std::optional<FileStamp> root_now = stamp_of(entry.root->first, ec);
    return root_now && *root_now == entry.root->second;
  }
  return true;
}

// An absolute directory path without a trailing separator, so that every
// spelling of one directory shares a cache entry and walking up stays simple.
fs::path normal_dir(const fs::path& dir) {
  std::error_code ec;
  fs::path absolute = fs::absolute(dir, ec);
  fs::path normal = (ec ? dir : absolute).lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path()) {
    normal = normal.parent_path();
  }
  return normal;
}

}  // namespace

PackageLookup lookup_package(const std::string& manifest_dir, std::string_view package) {
  fs::path dir = normal_dir(manifest_dir);
  fs::path path = dir / "Cargo.toml";
  std::string key = path.string() + '\n' + std::string(package);
  Cache& shared = cache();
  std::optional<CacheEntry> cached;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (auto it = shared.entries.find(key); it != shared.entries.end()) {
      cached = it->second;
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
    PackageLookupFailure failure{read.failure};
    if (read.malformed) {
      std::lock_guard<std::mutex> lock(shared.mutex);
      shared.entries.insert_or_assign(key, CacheEntry{*read.stamp, std::nullopt, failure});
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
    shared.entries.insert_or_assign(key, std::move(entry));
  }
  return answer;
}

}  // namespace lv::manifest
