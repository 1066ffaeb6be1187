// The names a run takes, through the built binary, over random layouts:
// whatever stands beside a target (its backup and spare names, its work
// name, files of the same base name, links, directories), whatever -E and
// -B ask and whichever names are given, no run loses a text or touches a
// name it has no business with.  Every case comes from a seeded generator;
// RUX_PROPERTY_SEED, RUX_PROPERTY_CASES and RUX_PROPERTY_FIRST choose the
// cases, so a failure is replayed alone and a longer run goes further.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "run_rux.h"
#include "support/test_support.h"

using namespace rux_test;

namespace {

using Names = std::vector<std::string>;

// Wine makes neither symlinks nor FIFOs, names there ignore case, and a
// name cannot end in '.'; absolute names are Linux ones.
#ifdef _WIN32
constexpr bool kLinux = false;
const std::string kSeparators = "/\\:";
constexpr int kDefaultCases = 90;
constexpr int kShards = 3;
#else
constexpr bool kLinux = true;
const std::string kSeparators = "/";
constexpr int kShards = 4;
#ifdef RUX_SANITIZED
constexpr int kDefaultCases = 800;
#else
constexpr int kDefaultCases = 3000;
#endif
#endif

const char* const kSpareSuffixes[] = {".^o^", ".^_^", ".-_-", ".!_!", ".T_T"};

// ---------------------------------------------------------------------------
// The rules the checks hold a run to.

// What the options of one command line ask for.
struct Settings {
  bool keep_backup = true;
  bool force = false;              // -F
  std::optional<std::string> ext;  // -E's value as typed
};

// -B toggles, -E asks for a backup again; the order on the line counts.
Settings settings_of(const Names& options) {
  Settings settings;
  for (const std::string& option : options) {
    if (option == "-B") {
      settings.keep_backup = !settings.keep_backup;
    } else if (option == "-F") {
      settings.force = true;
    } else {
      settings.ext = option.substr(2);
      settings.keep_backup = true;
    }
  }
  return settings;
}

// The work name and the backup candidates, in order, of a target's name.
struct NameSet {
  std::string work;
  Names candidates;
};

// The base is the name up to the last '.' of its last component.  D27: an
// extension that holds a separator (after the cut to three bytes) names no
// backup, and only the spares are candidates.
NameSet names_for(const std::string& name, const Settings& settings) {
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  bool cut = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  std::string base = cut ? name.substr(0, dot) : name;
  NameSet names{base + kWorkSuffix, {}};
  if (!settings.ext.has_value()) {
    names.candidates.push_back(base + ".)B)");
  } else {
    std::string ext = "." + settings.ext->substr(0, 3);
    if (ext.find_first_of(kSeparators) == std::string::npos) {
      names.candidates.push_back(base + ext);
    }
  }
  for (const char* spare : kSpareSuffixes) {
    names.candidates.push_back(base + spare);
  }
  return names;
}

// M11 and M7: a zero byte before the first 0x1A, or strict UTF-8 with a
// character of three or four bytes, is no Shift-JIS text.
bool refused_text(const std::string& bytes) {
  if (bytes.substr(0, bytes.find('\x1a')).find('\0') != std::string::npos) {
    return true;
  }
  bool wide = false;
  for (size_t i = 0; i < bytes.size();) {
    unsigned char lead = static_cast<unsigned char>(bytes[i]);
    size_t length = lead < 0x80                    ? 1
                    : lead >= 0xc2 && lead <= 0xdf ? 2
                    : lead >= 0xe0 && lead <= 0xef ? 3
                    : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                   : 0;
    if (length == 0 || i + length > bytes.size()) {
      return false;
    }
    unsigned char low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
    for (size_t k = 1; k < length; k++) {
      unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf)) {
        return false;
      }
    }
    wide = wide || length >= 3;
    i += length;
  }
  return wide;
}

// ---------------------------------------------------------------------------
// Reading a snapshot: names relative to the case's directory.

bool is_link(const std::string& entry) {
  return entry.rfind("<link ", 0) == 0;
}

// The generated texts never begin with '<', so every other entry is a file.
bool is_file(const std::string& entry) {
  return entry.empty() || entry[0] != '<';
}

// `name` without "." steps, ".." taken against the part before it.
std::string normal_name(const std::string& name) {
  Names parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) {
      end = name.size();
    }
    std::string part = name.substr(start, end - start);
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string joined;
  for (const std::string& part : parts) {
    joined += (joined.empty() ? "" : "/") + part;
  }
  return joined;
}

// A name as the file system tells names apart: Windows ignores case.
std::string folded(std::string name) {
  if (!kLinux) {
    for (char& c : name) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return name;
}

// M10: a candidate is taken when anything at all stands under its name
// (".", the base of a name that begins with its only '.' and -E "", is the
// directory itself).
bool taken(const Snapshot& tree, const std::string& name) {
  if (normal_name(name) != name) {
    return true;
  }
  for (const auto& [present, entry] : tree) {
    if (folded(present) == folded(name)) {
      return true;
    }
  }
  return false;
}

enum class Found { Regular, Missing, Other };

struct Resolved {
  Found found;
  std::string name;  // the last name reached, relative to the case's directory
};

// A typed name relative to the case's directory.
std::string relative_name(const std::string& root, const std::string& typed) {
  return normal_name(typed.rfind(root + "/", 0) == 0 ? typed.substr(root.size() + 1) : typed);
}

// D28: a typed name followed through its links, at most 40 of them, a
// relative link joined to the directory of the name that holds it.
Resolved resolve(const Snapshot& tree, const std::string& root, const std::string& typed) {
  std::string name = relative_name(root, typed);
  for (int links = 0; links <= 40; links++) {
    auto it = tree.find(name);
    if (it == tree.end()) {
      return {Found::Missing, name};
    }
    if (!is_link(it->second)) {
      return {is_file(it->second) ? Found::Regular : Found::Other, name};
    }
    std::string to = it->second.substr(6, it->second.size() - 7);
    if (to.rfind(root + "/", 0) == 0) {
      to = to.substr(root.size() + 1);
    } else if (!to.empty() && to[0] == '/') {
      return {Found::Other, name};
    } else {
      size_t slash = name.rfind('/');
      to = (slash == std::string::npos ? "" : name.substr(0, slash + 1)) + to;
    }
    name = normal_name(to);
  }
  return {Found::Missing, name};  // a loop
}

// ---------------------------------------------------------------------------
// What rux makes of a text.

// The new text of `text` from a run of its own in a fresh directory, none
// when rux refuses it there too.  Remembered: the cases draw their texts
// from a small set.
class Formatter {
 public:
  std::optional<std::string> formatted(const std::string& text, bool force) {
    auto known = known_.find({text, force});
    if (known != known_.end()) {
      return known->second;
    }
    TempDir dir;
    write_file(dir / "t.txt", text);
    Names args = {"-B", "t.txt"};
    if (force) {
      args.insert(args.begin(), "-F");
    }
    std::optional<std::string> made;
    if (run_rux(dir.path(), args).status == 0) {
      made = read_file(dir / "t.txt");
    }
    known_[{text, force}] = made;
    return made;
  }

  // True when `bytes` is `old`, or what `rounds` runs or fewer make of it.
  bool is_text_of(const std::string& bytes, const std::string& old, size_t rounds, bool force) {
    std::string text = old;
    for (size_t round = 0; bytes != text; round++) {
      std::optional<std::string> next = round < rounds ? formatted(text, force) : std::nullopt;
      if (!next.has_value() || *next == text) {
        return false;
      }
      text = *next;
    }
    return true;
  }

 private:
  std::map<std::pair<std::string, bool>, std::optional<std::string>> known_;
};

// ---------------------------------------------------------------------------
// The generator.

class Random {
 public:
  explicit Random(std::seed_seq& seeds) : engine_(seeds) {}
  size_t below(size_t count) {
    return static_cast<size_t>(engine_() % count);
  }
  bool chance(double p) {
    return std::uniform_real_distribution<double>(0, 1)(engine_) < p;
  }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[below(items.size())];
  }

 private:
  std::mt19937_64 engine_;
};

enum class Make { File, Dir, Link, HardLink, Fifo };

// One entry of a layout, made in order: a file's text, a link's target, or
// the name a hard link shares its file with.
struct Made {
  Make what;
  std::string name;
  std::string value;
};

// Which names a command line gives: typed ones, or a pattern expanded as a
// shell would over the tree as it stands (`DIR` + `PREFIX`*).
struct Targets {
  Names typed;
  bool glob = false;
  std::string dir;
  std::string prefix;
};

// A second command line on what the first left: the same again (a pattern
// expanded afresh), or every name (*).
enum class Again { No, Same, All };

struct Case {
  std::vector<Made> layout;
  Names options;
  bool options_after = false;  // after the names rather than before them
  Targets targets;
  Again again = Again::No;
  std::string file;  // the regular file the layout is about
};

// Texts of every kind the checks tell apart: ASCII, Shift-JIS, a zero byte
// in the text (M11), a zero byte after the end mark, UTF-8 kanji (M7).  The
// number makes each text of a case its own.
std::string make_text(size_t kind, size_t number) {
  std::string tag = "t" + std::to_string(number);
  switch (kind) {
    case 0:
      return "note " + tag + "\nsecond line\n";
    case 1:
      return "\x82\xa0" + tag + "\n\x8a\xbf\x8e\x9a\x82\xcc\x8d\x73\n";  // あ, 漢字の行
    case 2:
      return "bin " + tag + std::string("\0\x01\x02\n", 4);
    case 3:
      return "end " + tag + std::string("\n\x1a\0\0", 4);
    default:
      return "utf " + tag + " \xe6\xbc\xa2\xe5\xad\x97\n";  // 漢字
  }
}

class CaseMaker {
 public:
  CaseMaker(Random* random, const std::string& root) : random_(*random), root_(root) {}

  Case make() {
    static const Names kFiles = {"memo.txt", "README",         "DIR.X/README",  ".profile",
                                 "a.b.c",    "real/notes.txt", "DIR.X/FILE.TXT"};
    case_.file = random_.pick(kFiles);
    case_.options = draw_options();
    settings_ = settings_of(case_.options);
    add_dirs_of(case_.file);
    add(Make::File, case_.file, draw_text(0.15));
    if (kLinux && random_.chance(0.35)) {
      add_links();
    }
    fill_near_names();
    add_extras();
    case_.options_after = random_.chance(0.15);
    case_.targets = draw_targets();
    size_t again = random_.below(10);
    case_.again = again < 8 ? Again::No : again == 8 ? Again::Same : Again::All;
    return case_;
  }

 private:
  // -E absent, empty, the target's own extension, 1-5 bytes, with a
  // separator (D27), the work suffix or a part of it, a backup suffix;
  // -B none, once or twice, before or after it; sometimes -F.
  Names draw_options() {
    Names options;
    if (random_.chance(0.55)) {
      options.push_back("-E" + draw_ext());
    }
    size_t toggles = random_.below(10) < 6 ? 0 : random_.chance(0.7) ? 1 : 2;
    for (size_t i = 0; i < toggles; i++) {
      options.insert(options.begin() + static_cast<long>(random_.below(options.size() + 1)), "-B");
    }
    if (random_.chance(0.1)) {
      options.insert(options.begin() + static_cast<long>(random_.below(options.size() + 1)), "-F");
    }
    return options;
  }

  std::string draw_ext() {
    static const std::string kBytes = kLinux ? "abcxyzBAK019_~)^!-\\:" : "abcxyz019_~)^!-";
    static const Names kWithSeparator = kLinux ? Names{"/", "a/", "a/b", "ab/", "abc/", "x/y/z"}
                                               : Names{"/", "a/b", "abc/", "a\\b", "\\", "a:b"};
    static const Names kWorkParts =
        kLinux ? Names{"\xef\xbd\xb5\xef\xbe\x9c\xef\xbe\x98", kWorkSuffix, "\xef\xbd\xb5"}
               : Names{"\xef\xbd\xb5\xef\xbe\x9c\xef\xbe\x98"};
    static const Names kSuffixes = {")B)", "^o^", "T_T"};
    switch (random_.below(8)) {
      case 0:
        return kLinux ? "" : "bak";
      case 1:
      case 2: {
        size_t dot = case_.file.rfind('.');
        return dot != std::string::npos && case_.file.find('/', dot) == std::string::npos
                   ? case_.file.substr(dot + 1)
                   : "txt";
      }
      case 3:
      case 4: {
        std::string value;
        for (size_t n = 1 + random_.below(5); n > 0; n--) {
          value += kBytes[random_.below(kBytes.size())];
        }
        return value;
      }
      case 5:
        return random_.pick(kWithSeparator);
      case 6:
        return random_.pick(kWorkParts);
      default:
        return random_.pick(kSuffixes);
    }
  }

  // A text no other entry of the case holds; `odd` is the chance of one
  // that is no Shift-JIS text.
  std::string draw_text(double odd) {
    static const std::vector<size_t> kPlain = {0, 1, 3};
    size_t kind = random_.chance(odd) ? (random_.chance(0.5) ? 2 : 4) : random_.pick(kPlain);
    return make_text(kind, texts_++);
  }

  // False when the name is made already.
  bool add(Make what, const std::string& name, const std::string& value) {
    if (normal_name(name) != name || !made_.insert(folded(name)).second) {
      return false;
    }
    case_.layout.push_back({what, name, value});
    return true;
  }

  void add_dirs_of(const std::string& name) {
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
      add(Make::Dir, name.substr(0, slash), "");
    }
  }

  // A link's target that reaches `to` from where `from` stands.
  std::string link_to(const std::string& from, const std::string& to) {
    if (random_.chance(0.2)) {
      return root_ + "/" + to;
    }
    std::string up;
    for (char c : from) {
      up += c == '/' ? "../" : "";
    }
    return up + to;
  }

  // D28: the target reached through a symlink, relative or absolute, from
  // beside it, from another directory, or through a second link.
  void add_links() {
    static const Names kLinkNames = {"link.txt", "links/here.txt", "alias"};
    std::string link = random_.pick(kLinkNames);
    add_dirs_of(link);
    add(Make::Link, link, link_to(link, case_.file));
    links_.push_back(link);
    if (random_.chance(0.3)) {
      add(Make::Link, "link2.txt", link);
      links_.push_back("link2.txt");
    }
    // Names that would be the link's own backup or work name: formed from
    // the resolved name, they are no business of the run.
    for (const std::string& name : links_) {
      NameSet own = names_for(name, Settings());
      for (const std::string& decoy : {own.work, own.candidates[0], own.candidates[1]}) {
        if (random_.chance(0.3)) {
          add(Make::File, decoy, draw_text(0));
        }
      }
    }
  }

  // The candidates, the work name and names sharing the base, each taken
  // by something at a rate chosen for the case: all of them at times (M9).
  void fill_near_names() {
    static const std::vector<double> kFill = {0.1, 0.4, 0.8, 1.0};
    double fill = random_.pick(kFill);
    NameSet names = names_for(case_.file, settings_);
    std::string base = names.work.substr(0, names.work.size() - kWorkSuffix.size());
    near_ = names.candidates;
    near_.push_back(base + ".)B)");
    near_.push_back(names.work);
    Names shares = {".doc", ".bak", ".txt"};
    if (random_.chance(0.15)) {
      shares.insert(shares.end(), {".a", ".b", ".c", ".h", ".1", ".2"});  // seven and more
    }
    for (const std::string& ext : shares) {
      if (base + ext != case_.file) {
        near_.push_back(base + ext);
      }
    }
    for (const std::string& name : near_) {
      if (random_.chance(fill)) {
        add_something(name);
      }
    }
    // D27: a directory where a separator in the extension would lead.
    size_t separator = settings_.ext ? settings_.ext->substr(0, 3).find('/') : std::string::npos;
    if (kLinux && separator != std::string::npos && random_.chance(0.5)) {
      add(Make::Dir, base + "." + settings_.ext->substr(0, separator), "");
    }
  }

  // Anything at all under `name` (M10: whatever it is, it takes the name):
  // a file, a directory, a hard link or a symlink to the target or to
  // another file, a dangling link, a loop, a FIFO.
  void add_something(const std::string& name) {
    size_t kind = random_.below(kLinux ? 20 : 10);
    std::string other = other_file();
    if (kind < 5 || (kind == 9 && other.empty())) {
      add(Make::File, name, draw_text(0.1));
    } else if (kind < 7) {
      if (add(Make::Dir, name, "") && random_.chance(0.3)) {
        add(Make::File, name + "/inner", draw_text(0));
      }
    } else if (kind < 9) {
      add(Make::HardLink, name, case_.file);
    } else if (kind < 10) {
      add(Make::HardLink, name, other);
    } else if (kind < 12) {
      add(Make::Link, name, link_to(name, case_.file));
    } else if (kind < 13 && !other.empty()) {
      add(Make::Link, name, link_to(name, other));
    } else if (kind < 16) {
      add(Make::Link, name, "nowhere.txt");
    } else if (kind < 17) {
      std::string last = name.substr(name.rfind('/') + 1);
      add(Make::Link, name, last);  // a loop
    } else {
      add(Make::Fifo, name, "");
    }
  }

  std::string other_file() {
    Names files;
    for (const Made& made : case_.layout) {
      if (made.what == Make::File && made.name != case_.file) {
        files.push_back(made.name);
      }
    }
    return files.empty() ? "" : random_.pick(files);
  }

  // Bystanders: a file in a directory whose name has a '.' (so a cut there
  // would name DIR.)B) or DIR + the work suffix), and an unrelated file.
  void add_extras() {
    if (random_.chance(0.3)) {
      add(Make::Dir, "DIR.X", "");
      add(Make::File, "DIR.X/README", draw_text(0.1));
      for (const std::string& decoy : {"DIR" + kWorkSuffix, std::string("DIR.)B)")}) {
        if (random_.chance(0.5)) {
          add(Make::File, decoy, draw_text(0));
        }
      }
    }
    if (random_.chance(0.3)) {
      add(Make::File, "other.txt", draw_text(0.1));
    }
  }

  // One name: as made, with "./" before it, absolute, through a link, a
  // name near the target's (backup, spare, work name, same base; made or
  // not), a file in a dotted directory, or a missing name.
  std::string draw_name() {
    switch (random_.below(12)) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
        return case_.file;
      case 5:
        return "./" + case_.file;
      case 6:
        return kLinux ? root_ + "/" + case_.file : case_.file;
      case 7:
      case 8:
        return links_.empty() ? case_.file : random_.pick(links_);
      case 9:
      case 10:
        return random_.pick(near_);
      default: {
        static const Names kOthers = {"DIR.X/README", "nosuch.txt", "nosuch/memo.txt"};
        return random_.pick(kOthers);
      }
    }
  }

  // Mostly one name; sometimes two or three, the base's pattern (memo.*)
  // or every name (*).
  Targets draw_targets() {
    Targets targets;
    size_t kind = random_.below(20);
    if (kind < 13) {
      targets.typed = {draw_name()};
    } else if (kind < 16) {
      for (size_t n = 2 + random_.below(2); n > 0; n--) {
        targets.typed.push_back(draw_name());
      }
    } else {
      targets.glob = true;
      size_t slash = case_.file.rfind('/');
      if (kind < 19) {
        std::string work = names_for(case_.file, settings_).work;
        targets.dir = slash == std::string::npos ? "" : case_.file.substr(0, slash + 1);
        targets.prefix =
            work.substr(targets.dir.size(), work.size() - targets.dir.size() - kWorkSuffix.size()) +
            ".";
      }
    }
    return targets;
  }

  Random& random_;
  std::string root_;
  Case case_;
  Settings settings_;
  std::set<std::string> made_;
  Names links_;
  Names near_;
  size_t texts_ = 0;
};

// ---------------------------------------------------------------------------
// Making a layout and running a command line.

// FIFOs held open at both ends, so that no run can block on one.
class HeldFifos {
 public:
  HeldFifos() = default;
  HeldFifos(const HeldFifos&) = delete;
  HeldFifos& operator=(const HeldFifos&) = delete;
  ~HeldFifos() {
#ifndef _WIN32
    for (int handle : handles_) {
      close(handle);
    }
#endif
  }
  void make(const std::string& path) {
#ifndef _WIN32
    mkfifo(path.c_str(), 0644);
    handles_.push_back(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
#else
    (void)path;
#endif
  }

 private:
  std::vector<int> handles_;
};

void lay_out(const TempDir& dir, const std::vector<Made>& layout, HeldFifos* fifos) {
  for (const Made& made : layout) {
    std::string path = dir / made.name;
    switch (made.what) {
      case Make::File:
        write_file(path, made.value);
        break;
      case Make::Dir:
        std::filesystem::create_directory(as_path(path));
        break;
      case Make::Link:
        std::filesystem::create_symlink(as_path(made.value), as_path(path));
        break;
      case Make::HardLink:
        std::filesystem::create_hard_link(as_path(dir / made.value), as_path(path));
        break;
      case Make::Fifo:
        fifos->make(path);
        break;
    }
  }
}

// The names a shell gives for DIR + PREFIX*, sorted; a leading '.' only
// when the prefix has one.
Names expand(const Snapshot& tree, const Targets& targets) {
  if (!targets.glob) {
    return targets.typed;
  }
  Names names;
  for (const auto& [name, entry] : tree) {
    if (name.rfind(targets.dir, 0) != 0) {
      continue;
    }
    std::string last = name.substr(targets.dir.size());
    if (last.find('/') == std::string::npos && last.rfind(targets.prefix, 0) == 0 &&
        (last[0] != '.' || !targets.prefix.empty())) {
      names.push_back(name);
    }
  }
  return names;
}

// One command line and what came of it.
struct Step {
  Names options;
  Names targets;
  Names args;
  Snapshot before;
  Snapshot after;
  RunResult result;
};

// Runs `c`'s command line on `before`, the tree as it stands.
Step run_step(const TempDir& dir, const Case& c, const Targets& targets, const Snapshot& before) {
  Step step{c.options, expand(before, targets), {}, before, {}, {}};
  step.args = c.options_after ? Names{} : c.options;
  step.args.insert(step.args.end(), step.targets.begin(), step.targets.end());
  if (c.options_after) {
    step.args.insert(step.args.end(), c.options.begin(), c.options.end());
  }
  step.result = run_rux(dir.path(), step.args);
  step.after = snapshot(dir.path());
  return step;
}

// ---------------------------------------------------------------------------
// The checks.

std::string upper(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 0x20);
    }
  }
  return name;
}

// What one target of a step is, by the tree before the step.
struct Target {
  std::string typed;
  Resolved resolved;
  NameSet names;
  std::string old;  // the text its file held, when it is a regular file
  bool exempt;      // its file is another target's work name
};

std::vector<Target> targets_of(const Step& step, const std::string& root,
                               const Settings& settings) {
  std::vector<Target> targets;
  for (const std::string& typed : step.targets) {
    Resolved resolved = resolve(step.before, root, typed);
    std::string old = resolved.found == Found::Regular ? step.before.at(resolved.name) : "";
    targets.push_back({typed, resolved, names_for(resolved.name, settings), old, false});
  }
  for (Target& target : targets) {
    for (const Target& other : targets) {
      target.exempt = target.exempt || (other.resolved.found == Found::Regular &&
                                        target.resolved.name == other.names.work);
    }
  }
  return targets;
}

bool regular(const Target& target) {
  return target.resolved.found == Found::Regular && !target.exempt;
}

std::string entry_or_none(const Snapshot& tree, const std::string& name) {
  auto it = tree.find(name);
  return it == tree.end() ? "<none>" : it->second;
}

// The invariant of every command line, checked from the trees before and
// after it: a check of its own for each part, every failure a line.
class InvariantCheck {
 public:
  InvariantCheck(const Step& step, const std::string& root, Formatter* formatter)
      : step_(step),
        settings_(settings_of(step.options)),
        targets_(targets_of(step, root, settings_)),
        formatter_(*formatter) {
    for (const Target& target : targets_) {
      if (target.resolved.found == Found::Regular) {
        own_.insert(target.resolved.name);
        own_.insert(target.names.work);
      }
    }
  }

  Names problems() {
    if (step_.result.status != 0 && step_.result.status != 1) {
      problem("[status] ended with " + std::to_string(step_.result.status));
    }
    for (const Target& target : targets_) {
      if (regular(target)) {
        check_target(target);
      }
    }
    check_others_unchanged();
    check_new_entries();
    check_work_names();
    // (d) One name refused: nothing at all has changed.
    if (targets_.size() == 1 && step_.result.status == 1 && step_.after != step_.before) {
      problem("[d] a refused run changed the tree");
    }
    return problems_;
  }

 private:
  void problem(const std::string& text) {
    if (std::find(problems_.begin(), problems_.end(), text) == problems_.end()) {
      problems_.push_back(text);
    }
  }

  // True when `bytes` is `old` or what the step's runs make of it.
  bool text_of(const std::string& bytes, const std::string& old) {
    return is_file(bytes) && formatter_.is_text_of(bytes, old, targets_.size(), settings_.force);
  }

  // (a) Unless -B is in effect, the old text is under some name.  (e) The
  // target's file holds its old text or a new one, whole.  M11, M7: a text
  // that is no Shift-JIS text is never rewritten without -F.  Status 0
  // means every target was formatted.
  void check_target(const Target& target) {
    const std::string& name = target.resolved.name;
    std::string now = entry_or_none(step_.after, name);
    bool kept = false;
    for (const auto& [other, entry] : step_.after) {
      kept = kept || entry == target.old;
    }
    if (settings_.keep_backup && !kept) {
      problem("[a] the text " + name + " held is under no name");
    }
    if (!text_of(now, target.old)) {
      problem("[e] " + name + " holds neither its old text nor a new one");
    }
    if (!settings_.force && refused_text(target.old) && now != target.old) {
      problem("[M11] " + name + " holds no Shift-JIS text but was rewritten");
    }
    if (step_.result.status == 0 && now == target.old &&
        formatter_.formatted(target.old, settings_.force) != target.old) {
      problem("[status] 0, but " + name + " was not formatted");
    }
  }

  // (b) Every entry but the targets' files and their work names is as it
  // was: of the same kind, with the same bytes (M10: a candidate taken
  // stays as it stood), and a link the same link (D28: a link named as a
  // target too).
  void check_others_unchanged() {
    for (const auto& [name, entry] : step_.before) {
      if (own_.count(name) == 0 && entry_or_none(step_.after, name) != entry) {
        problem("[b] " + name + " changed");
      }
    }
  }

  // (b) A new entry is a backup candidate of a target (D27: never where a
  // separator in -E leads) holding a target's text.
  void check_new_entries() {
    for (const auto& [name, entry] : step_.after) {
      if (step_.before.count(name) != 0) {
        continue;
      }
      bool backup = false;
      bool text = false;
      for (const Target& target : targets_) {
        for (const std::string& candidate : target.names.candidates) {
          backup = backup || candidate == name;
        }
        text = text || (target.resolved.found == Found::Regular && text_of(entry, target.old));
      }
      if (!backup || !text) {
        problem("[b] new entry " + name + (backup ? " holds no target's text" : " is no backup"));
      }
    }
  }

  // (c) A work name is left only where it stood before and every run that
  // would use it was refused (M9: never as the old text's last name).
  void check_work_names() {
    for (const Target& target : targets_) {
      const std::string& work = target.names.work;
      if (target.resolved.found != Found::Regular || step_.after.count(work) == 0) {
        continue;
      }
      bool refused = entry_or_none(step_.before, work) == step_.after.at(work);
      for (const Target& other : targets_) {
        refused = refused && (other.resolved.found != Found::Regular || other.names.work != work ||
                              entry_or_none(step_.after, other.resolved.name) == other.old);
      }
      if (!refused) {
        problem("[c] the work name " + work + " is left");
      }
    }
  }

  const Step& step_;
  Settings settings_;
  std::vector<Target> targets_;
  Formatter& formatter_;
  std::set<std::string> own_;  // names a run may change
  Names problems_;
};

// One outcome a single-name run may have.
struct Outcome {
  std::string what;
  int status;
  Snapshot after;
  std::optional<std::string> out;
};

// The outcomes the rules allow a run given one name, from the tree before
// it: refused with nothing changed, or formatted with the old text under
// the first candidate not taken (M10).  Some trees allow either (something
// other than a plain file under the work name, a typed name that is a
// link named like a work name).
std::vector<Outcome> allowed_outcomes(const Step& step, const std::string& root,
                                      Formatter* formatter) {
  Settings settings = settings_of(step.options);
  Target target = targets_of(step, root, settings)[0];
  const Snapshot& before = step.before;
  Outcome refused{"refused", 1, before, std::nullopt};
  const std::string& name = target.resolved.name;
  const std::string& work = target.names.work;
  std::string work_entry = entry_or_none(before, work);
  if (target.resolved.found != Found::Regular) {
    refused.what += ", no regular file";
  } else if (name == work) {
    refused.what += ", named as its own work name";
  } else if (!settings.force && refused_text(target.old)) {
    refused.what += ", no Shift-JIS text (M11, M7)";
  } else if (work_entry == "<dir>") {
    refused.what += ", a directory under the work name";
  }
  if (refused.what != "refused") {
    return {refused};
  }
  std::string typed = relative_name(root, target.typed);
  bool either = (work_entry != "<none>" && (!is_file(work_entry) || work_entry == target.old)) ||
                (is_link(entry_or_none(before, typed)) && names_for(typed, settings).work == typed);
  Outcome formatted{"formatted", 0, before, std::nullopt};
  formatted.after.erase(work);
  if (settings.keep_backup) {
    std::string backup;
    for (const std::string& candidate : target.names.candidates) {
      if (backup.empty() && !taken(before, candidate)) {
        backup = candidate;
      }
    }
    if (backup.empty()) {
      // M9: every candidate taken.
      std::string typed_name = step.targets[0];
      bool ascii = true;
      for (char c : typed_name) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
      }
      refused.what = "refused, every backup name taken (M9)";
      if (!either && ascii) {
        refused.out = message(sjis("ﾊﾞｯｸｱｯﾌﾟﾌｧｲﾙ名が残っていません. ") + upper(typed_name) + "\n");
      }
      return {refused};
    }
    formatted.what = "formatted, the old text under " + backup;
    formatted.after[backup] = target.old;
  }
  std::optional<std::string> text = formatter->formatted(target.old, settings.force);
  formatted.after[name] = text.value_or("<refused even alone>");
  if (either) {
    return {formatted, refused};
  }
  return {formatted};
}

// ---------------------------------------------------------------------------
// Reporting.

// `bytes` readable: printable ASCII as it is, the rest as \xNN, cut after
// `limit` bytes.
std::string shown(const std::string& bytes, size_t limit = 48) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < bytes.size() && i < limit; i++) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\' && c != '\'') {
      text += static_cast<char>(c);
    } else {
      text += std::string("\\x") + kDigits[c >> 4] + kDigits[c & 15];
    }
  }
  return bytes.size() > limit ? text + "..." : text;
}

// A name whole, as a shell takes it back.
std::string quoted(const std::string& arg) {
  bool plain = !arg.empty();
  for (char c : arg) {
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) ||
                      std::string("._/-").find(c) != std::string::npos);
  }
  return plain ? arg : "$'" + shown(arg, std::string::npos) + "'";
}

std::string described(const std::vector<Made>& layout, const std::string& root) {
  static const char* const kWhat[] = {"file", "dir", "link ->", "hard link to", "fifo"};
  std::string text = "layout (in " + root + "):\n";
  for (const Made& made : layout) {
    text += "  " + shown(made.name, 400) + "  " + kWhat[static_cast<int>(made.what)] + " " +
            shown(made.value, 400) + "\n";
  }
  return text;
}

std::string described(const Step& step) {
  std::string text = "  rux";
  for (const std::string& arg : step.args) {
    text += " " + quoted(arg);
  }
  text += "\n  status " + std::to_string(step.result.status) + ", stdout \"" +
          shown(step.result.out) + "\", stderr \"" + shown(step.result.err) + "\"\n";
  std::set<std::string> names;
  for (const Snapshot* tree : {&step.before, &step.after}) {
    for (const auto& [name, entry] : *tree) {
      names.insert(name);
    }
  }
  for (const std::string& name : names) {
    std::string was = entry_or_none(step.before, name);
    std::string now = entry_or_none(step.after, name);
    text += "    " + shown(name, 400) +
            (was == now ? ": " + shown(was) : ": " + shown(was) + "  ->  " + shown(now)) + "\n";
  }
  return text;
}

// The problems of one step: the invariant always, and with one name the
// outcome the rules allow.
Names check_step(const Step& step, const std::string& root, Formatter* formatter) {
  Names problems = InvariantCheck(step, root, formatter).problems();
  if (step.targets.size() != 1) {
    return problems;
  }
  std::vector<Outcome> outcomes = allowed_outcomes(step, root, formatter);
  for (const Outcome& outcome : outcomes) {
    if (outcome.status == step.result.status && outcome.after == step.after &&
        (!outcome.out.has_value() || *outcome.out == step.result.out)) {
      return problems;
    }
  }
  std::string expected;
  for (const Outcome& outcome : outcomes) {
    expected += (expected.empty() ? "" : ", or ") + outcome.what;
    for (const auto& [name, entry] : outcome.after) {
      if (entry_or_none(step.after, name) != entry) {
        expected += " (" + shown(name, 400) + ": " + shown(entry) + ")";
      }
    }
    for (const auto& [name, entry] : step.after) {
      if (outcome.after.count(name) == 0) {
        expected += " (no " + shown(name, 400) + ")";
      }
    }
    if (outcome.out.has_value() && *outcome.out != step.result.out) {
      expected += " (stdout \"" + shown(*outcome.out) + "\")";
    }
  }
  problems.push_back("[outcome] expected " + expected);
  return problems;
}

// (a) over two command lines: what the first kept of a text (under a work
// name, say) the second must keep too.
std::string problems_of_both(const std::vector<Step>& steps, const std::string& root) {
  Settings settings = settings_of(steps[0].options);
  std::string report;
  for (const Target& target : targets_of(steps[0], root, settings)) {
    bool kept = !regular(target) || !settings.keep_backup;
    for (const auto& [name, entry] : steps[1].after) {
      kept = kept || entry == target.old;
    }
    if (!kept) {
      report += "  [a] after both commands, the text " + target.resolved.name +
                " held is under no name\n";
    }
  }
  return report;
}

// Runs case `c` in a fresh directory: its first command line, and a second
// one when it has one.  Gives a report of every problem, or nothing.
std::string run_case(Random* random, Formatter* formatter) {
  TempDir dir;
  Case c = CaseMaker(random, dir.path()).make();
  HeldFifos fifos;
  lay_out(dir, c.layout, &fifos);
  std::vector<Step> steps;
  steps.push_back(run_step(dir, c, c.targets, snapshot(dir.path())));
  if (c.again != Again::No) {
    Targets again = c.targets;
    if (c.again == Again::All) {
      again = Targets{{}, true, "", ""};
    }
    steps.push_back(run_step(dir, c, again, steps[0].after));
  }
  std::string report;
  for (const Step& step : steps) {
    for (const std::string& problem : check_step(step, dir.path(), formatter)) {
      report += "  " + problem + "\n";
    }
  }
  if (steps.size() == 2) {
    report += problems_of_both(steps, dir.path());
  }
  if (report.empty()) {
    return "";
  }
  std::string text = described(c.layout, dir.path());
  for (size_t i = 0; i < steps.size(); i++) {
    text += "command " + std::to_string(i + 1) + ":\n" + described(steps[i]);
  }
  return text + "problems:\n" + report;
}

// F2: the same layouts and command lines with --dry-run put among the
// options: the tree stays exactly as it was, every entry of it; given one
// name, the run prints what a run on the same tree prints and ends with the
// same status.  Gives a report of every problem, or nothing.
std::string run_dry_case(Random* random) {
  TempDir dir;
  Case c = CaseMaker(random, dir.path()).make();
  HeldFifos fifos;
  lay_out(dir, c.layout, &fifos);
  Case dry = c;
  dry.options.insert(dry.options.begin() + static_cast<long>(random->below(c.options.size() + 1)),
                     "--dry-run");
  const Snapshot before = snapshot(dir.path());
  const Step step = run_step(dir, dry, dry.targets, before);
  std::string report;
  for (const auto& [name, entry] : before) {
    if (entry_or_none(step.after, name) != entry) {
      report += "  [F2] " + name + " changed\n";
    }
  }
  for (const auto& [name, entry] : step.after) {
    if (before.count(name) == 0) {
      report += "  [F2] new entry " + name + "\n";
    }
  }
  if (report.empty() && step.targets.size() == 1) {
    const Step real = run_step(dir, c, c.targets, before);
    if (real.result.status != step.result.status || real.result.out != step.result.out ||
        real.result.err != step.result.err) {
      report += "  [F2 messages] the dry run printed otherwise than a run\n";
      report += "    run: status " + std::to_string(real.result.status) + ", out " +
                shown(real.result.out, 200) + ", err " + shown(real.result.err, 200) + "\n";
    }
  }
  if (report.empty()) {
    return "";
  }
  return described(c.layout, dir.path()) + "dry run:\n" + described(step) + "problems:\n" + report;
}

unsigned long long from_environment(const char* name, unsigned long long otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : otherwise;
}

// Thousands of random layouts and command lines, in shards that run side
// by side: case i falls to shard i % kShards.  The first few failing cases
// of a shard are shown whole, with what replays each alone; the rest are
// counted by the first problem they show.
void run_cases(const char* what, const char* suite, int shard_number,
               unsigned long long default_cases,
               const std::function<std::string(Random*)>& run_one) {
  const unsigned long long seed = from_environment("RUX_PROPERTY_SEED", 20261221);
  const unsigned long long first = from_environment("RUX_PROPERTY_FIRST", 0);
  const unsigned long long cases = from_environment("RUX_PROPERTY_CASES", default_cases);
  const unsigned long long shard = static_cast<unsigned long long>(shard_number);
  std::printf("%s: seed %llu, cases %llu to %llu, shard %llu of %d\n", what, seed, first,
              first + cases - 1, shard, kShards);
  std::map<std::string, std::pair<int, unsigned long long>> kinds;  // count, first case
  int failed = 0;
  for (unsigned long long i = first; i < first + cases; i++) {
    if (i % kShards != shard) {
      continue;
    }
    std::seed_seq seeds{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                        static_cast<std::uint32_t>(i)};
    Random random(seeds);
    std::string report = run_one(&random);
    if (report.empty()) {
      continue;
    }
    failed++;
    std::string kind = report.substr(report.find("problems:\n  [") + 12);
    kind = kind.substr(0, kind.find(']') + 1);
    auto [it, fresh] = kinds.insert({kind, {0, i}});
    it->second.first++;
    if (failed <= 3 || fresh) {
      ADD_FAILURE() << "case " << i << " (replay: RUX_PROPERTY_SEED=" << seed
                    << " RUX_PROPERTY_FIRST=" << i
                    << " RUX_PROPERTY_CASES=1 rux_e2e_tests --gtest_filter='Shards/" << suite
                    << ".*')\n"
                    << report;
    }
  }
  std::string summary;
  for (const auto& [kind, count] : kinds) {
    summary += "  " + kind + " first in " + std::to_string(count.first) + " cases, first case " +
               std::to_string(count.second) + "\n";
  }
  EXPECT_EQ(failed, 0) << "seed " << seed << ":\n" << summary;
}

class BackupNames : public testing::TestWithParam<int> {};

TEST_P(BackupNames, NoRunLosesATextOrTouchesAnotherName) {
  Formatter formatter;
  run_cases("backup names", "BackupNames", GetParam(), kDefaultCases,
            [&formatter](Random* random) { return run_case(random, &formatter); });
}

INSTANTIATE_TEST_SUITE_P(Shards, BackupNames, testing::Range(0, kShards));

// F2 over the same layouts: a third of the cases, each one or two runs.
class DryRunNames : public testing::TestWithParam<int> {};

TEST_P(DryRunNames, DryRunChangesNothing) {
  run_cases("dry run", "DryRunNames", GetParam(), kDefaultCases / 3, run_dry_case);
}

INSTANTIATE_TEST_SUITE_P(Shards, DryRunNames, testing::Range(0, kShards));

}  // namespace
