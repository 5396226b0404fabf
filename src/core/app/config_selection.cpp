/*
 * Chooses, opens and stamps the configuration file at start-up, and can also check a file
 * read-only or keep a copy of an older file's content. SelectConfigurationFile loops: it tries the
 * name taken without asking, and when that file is missing and refused, belongs to another
 * program, fails to open or is unwanted, it goes to the dialog, whose answer NameFromDialog turns
 * into the next name to try. ReadConfigurationStamp serves both the loop and
 * OpenConfigurationReadOnly, so both judge owner and version alike. Every stop empties the
 * outcome's store and sets stopCode.
 */
#include "core/app/config_selection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/i18n/message_table_dm_main.h"
#include "core/i18n/message_table_operazioni.h"
#include "core/util/atomic_file.h"
#include "core/util/error.h"
#include "core/util/file_reader.h"
#include "core/util/file_writer.h"
#include "core/util/io_error.h"
#include "core/util/text.h"
#include "core/util/version_order.h"

namespace tessar {

namespace {
using namespace dm_main;

// Wraps s in double quotes and doubles each inner quote: a"b becomes "a""b", which Unquote turns
// back into a"b.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The version as part of a file name: what a version holds, anything else "_".
std::string VersionForName(const std::string& version) {
  // Cut first by text::Utf8Left to 64, then each byte outside the kept set becomes '_', every byte
  // of a non-ASCII character included: "1.3 beta" gives "1.3_beta".
  std::string out = text::Utf8Left(version, 64);
  for (char& c : out) {
    const bool kept = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      c == '.' || c == '-' || c == '_';
    if (!kept) c = '_';
  }
  return out;
}

std::string Unquote(const std::string& s) {
  // Only a text of at least two characters with a quote at both ends is unwrapped; anything else
  // comes back unchanged.
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return s;
  std::string out;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    out += s[i];
    // A doubled quote is kept once; the i + 2 bound keeps the closing quote from pairing. Tracing
    // "a""b" in outer quotes: 'a', then '"' with the next skipped, then 'b'.
    if (s[i] == '"' && i + 2 < s.size() && s[i + 1] == '"') ++i;
  }
  return out;
}
}  // namespace

std::string KeepPreviousConfiguration(const std::string& file, const std::string& version,
                                      std::string_view bytes, Messages& messages) {
  const std::string what = Messaggio(messages, kCopyNotKept);
  struct stat original {};
  // The original's mode and owner are copied below, so a file that cannot be looked up gets no
  // copy at all.
  if (::stat(file.c_str(), &original) != 0) throw FileError(what, file, errno);
  // For "tessar.ini" and version "1.2.0" the first name tried is "tessar.ini.1.2.0.bak".
  const std::string base = file + "." + VersionForName(version) + ".bak";
  // Up to 100 names, base and base.1 to base.99; when all are taken the EEXIST error below is
  // raised.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = attempt == 0 ? base : base + "." + std::to_string(attempt);
    // O_EXCL never opens what is there, a link included; the umask may
    // only tighten the mode.
    const int fd =
        ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, original.st_mode & 0777);
    // A taken name is not an error; the next suffix is tried.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) throw FileError(what, name, errno);
    // The owner first, while the file is still empty; only root may give a
    // file away, and anyone else's copy is theirs as the rewritten file will be.
    if ((original.st_uid != ::geteuid() || original.st_gid != ::getegid()) &&
        ::fchown(fd, original.st_uid, original.st_gid) != 0 && errno != EPERM) {
      const int err = errno;
      ::close(fd);
      ::unlink(name.c_str());
      throw FileError(what, name, err);
    }
    // A copy that failed to write or sync is removed, so no partial copy stays behind under a
    // valid name.
    if (!WriteAllBytes(fd, bytes) || ::fsync(fd) != 0) {
      const int err = errno;
      ::close(fd);
      ::unlink(name.c_str());
      throw FileError(what, name, err);
    }
    ::close(fd);
    const std::string folder = std::filesystem::path(name).parent_path().string();
    // Syncing the folder makes the new entry itself durable; a bare name has no parent, so "." is
    // synced.
    if (const auto ec = SyncFolder(folder.empty() ? "." : folder)) throw FileError(what, name, ec.value());
    return name;
  }
  throw FileError(what, base, EEXIST);
}

std::string NameFromDialog(const std::string& text, const std::string& appFolder) {
  // Example: "\"conf/my site\"" with appFolder "/opt/tessar/" gives "/opt/tessar/conf/my
  // site.ini"; an existing extension is replaced, so "a.txt" becomes "a.ini".
  std::filesystem::path p(Unquote(text));
  p.replace_extension(".ini");
  if (p.is_relative()) p = std::filesystem::path(appFolder) / p;
  return p.lexically_normal().string();
}

std::string NameWithoutAsking(const ConfigSelection& in) {
  // With "/ini" present its value wins even when empty; the loop then proposes the default name in
  // the dialog.
  return in.iniOnCommandLine ? in.iniValue : in.rememberedName;
}

ConfigurationStamp ReadConfigurationStamp(const IniFile& ini, const std::string& productName,
                                          const std::string& fileVersion) {
  ConfigurationStamp stamp;
  // A file without "nome" counts as this program's own.
  stamp.owner = ini.ReadString("programma", "nome", productName);
  stamp.otherProgram = stamp.owner != productName;
  stamp.version = ini.ReadString("programma", "versione", "");
  // An unstamped file is neither newer nor older; equal versions give both flags false.
  if (!stamp.version.empty()) {
    const std::string file = NormalizzaVersione(stamp.version);
    const std::string program = NormalizzaVersione(fileVersion);
    stamp.newer = file > program;
    stamp.older = file < program;
  }
  return stamp;
}

ReadOnlyConfiguration OpenConfigurationReadOnly(const std::string& name, const std::string& productName,
                                                const std::string& fileVersion, Messages& messages) {
  ReadOnlyConfiguration out;
  // Drops any opened store and formats the reason, so a refused result never carries an ini.
  const auto refuse = [&](const MessageRecord& record, const std::vector<std::string>& args) {
    out.ini.reset();
    out.reason = text::Formatta(Messaggio(messages, record), args);
    return std::move(out);
  };
  std::error_code ec;
  // A directory, or a name that cannot be looked up, counts as not found. An older version is not
  // refused here, and nothing is ever written.
  if (!std::filesystem::is_regular_file(name, ec)) return refuse(operazioni::kConfigurationNotFound, {name});
  try {
    out.ini = std::make_unique<IniFile>(name);
  } catch (const std::exception& e) {
    return refuse(operazioni::kConfigurationUnreadable, {name, text::NormalizeCrLf(e.what())});
  }
  out.stamp = ReadConfigurationStamp(*out.ini, productName, fileVersion);
  if (out.stamp.otherProgram)
    return refuse(operazioni::kConfigurationOfOtherProgram, {name, out.stamp.owner});
  if (out.stamp.newer)
    return refuse(operazioni::kConfigurationOfNewerVersion, {name, out.stamp.version, fileVersion});
  return out;
}

SelectionOutcome SelectConfigurationFile(const ConfigSelection& in, Messages& messages, UserMessages& ui) {
  SelectionOutcome out;
  std::string name = NameWithoutAsking(in);
  const bool canAsk = ui.CanAsk();
  // A Cancel is the operator's choice; with nobody to answer, the stop is on
  // something an administrator must put right.
  const ExitCode refused = canAsk ? ExitCode::NothingSent : ExitCode::Stopped;
  // Moves the outcome out with the store released and the given code set.
  const auto stop = [&out](ExitCode code) {
    out.ini.reset();
    out.stopCode = code;
    return std::move(out);
  };

  for (;;) {
    // forceDialog is asked on every pass, so while the key is held even a known name only becomes
    // the dialog's proposal.
    bool openIt = !name.empty() && !in.forceDialog();
    // With no name at all, the default file is only proposed in the dialog, never opened directly.
    if (!openIt && name.empty()) name = in.defaultFileName;

    if (openIt) {
      // A name that cannot even be looked up counts as missing; opening it then fails with msg09.
      std::error_code lookup;
      if (!std::filesystem::exists(name, lookup)) {
        const std::string question = Messaggio(messages, kCreateMissingConfiguration) + name;
        // A Cancel gives NothingSent when someone could answer, Stopped otherwise.
        if (!ui.Conferma(question, false)) return stop(refused);
        out.newConfiguration = true;
      }
      try {
        if (out.newConfiguration) {
          const auto folder = std::filesystem::path(name).parent_path();
          if (!folder.empty()) std::filesystem::create_directories(folder);
        }
        out.ini = std::make_unique<IniFile>(name);
        IniFile& ini = *out.ini;

        const ConfigurationStamp stamp = ReadConfigurationStamp(ini, in.productName, in.fileVersion);
        if (stamp.otherProgram) {
          const std::string question =
              text::Formatta(Messaggio(messages, kOtherProgramsConfiguration), {name, stamp.owner});
          // Nothing has been changed in the store yet, so dropping it writes nothing.
          if (!ui.Conferma(question, false)) return stop(refused);
        }

        std::string notice;
        const std::string& version = stamp.version;
        if (version.empty()) {
          out.newConfiguration = true;
        } else {
          // A newer file stops with Stopped whether or not anyone can answer.
          if (stamp.newer) {
            ui.MessaggioErrore(
                text::Formatta(Messaggio(messages, kNewerConfiguration),
                               {std::filesystem::path(name).filename().string(), version, in.fileVersion}));
            return stop(ExitCode::Stopped);
          }
          if (stamp.older) {
            if (canAsk) {
              const std::string question =
                  text::Formatta(Messaggio(messages, kUpgradeQuestion), {in.fileVersion, version});
              if (!ui.Conferma(question, false)) return stop(ExitCode::NothingSent);
            } else {
              // After a package upgrade every scheduled run would stop here:
              // the answer an operator would give, with the old file kept.
              std::string previous = ReadWholeFile(name).value_or(std::string());
              IniFile withoutClearSecret = ini;
              // When the callback moved a clear password, the copy's text replaces the bytes read,
              // so the kept copy carries no clear secret.
              if (in.encipherClearPassword && in.encipherClearPassword(withoutClearSecret))
                previous = withoutClearSecret.Text();
              // A failure here raises, reaching the catch below, which stops because nobody can
              // answer.
              out.previousCopy = KeepPreviousConfiguration(name, version, previous, messages);
              notice = text::Formatta(Messaggio(messages, kUpgradedUnasked),
                                      {name, version, in.fileVersion, out.previousCopy});
            }
            out.previousVersion = version;
          }
        }

        // The stamp is written on every successful open, including an unchanged version.
        ini.WriteString("programma", "nome", in.productName);
        ini.WriteString("programma", "versione", in.fileVersion);
        ini.UpdateFile();
        // The notice follows the successful write, so it is never told for an upgrade that failed.
        if (!notice.empty() && in.notice) in.notice(notice);
        // A name from "/ini" is not remembered, so the remembered one stays for runs without it.
        if (!in.iniOnCommandLine && in.remember) in.remember(ini.FileName());
        return out;
      } catch (const std::exception& e) {
        ui.MessaggioErrore(
            text::Formatta(Messaggio(messages, kConfigurationError), {text::NormalizeCrLf(e.what()), name}));
        out.ini.reset();
        out.previousVersion.clear();
        // Nobody could correct the name in the dialog.
        if (!canAsk) return stop(ExitCode::Stopped);
      }
    }

    // The dialog: only reached while no store is open.
    std::string proposed = name.find(' ') != std::string::npos ? Quote(name) : name;
    // Without a dialog hook nobody can choose, so this stops with Stopped even for an operator.
    if (!in.dialog) return stop(ExitCode::Stopped);
    auto chosen = in.dialog(proposed);
    if (!chosen) return stop(refused);
    name = NameFromDialog(*chosen, in.appFolder);
  }
}

}  // namespace tessar
