#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/secret_mask.h"

namespace tessar {

class IniFile;

enum class RunState { Idle = 0, Running = 1, Finished = 2 };

// Settings of one run, read from the main window's fields at its start.
// Folders are absolute and end with "/".
struct RunSettings {
  std::string url;  // normalised: scheme, trailing "/", ends with "servlet/"
  std::string userName;
  std::string password;
  std::string environment;  // IDCPAZI
  std::string procedure;    // IDPROCED
  std::string layout;       // IDTRACK
  std::string plant;        // IDSYSTEM
  std::string location;
  std::string saveFolder;
  std::string inputFolder;
  std::string inputFileName;
  bool proxyEnabled = false;
  std::string proxyAddress;
  int32_t proxyPort = 0;
  std::string proxyUserName;
  std::string proxyPassword;
  std::string proxyText;  // address + ":" + port, only when enabled
  bool bypassCertCheck = false;
  int32_t maxSegmentSizeKb = 1024;
  bool conversionEnabled = false;  // the conversion tick
  // No call to the portal lasts longer ("call-timeout-seconds").
  int32_t callTimeoutSeconds = 600;
  // PEM file of private certificate authorities trusted besides the
  // system's ("ca-file"); empty: the system's alone.
  std::string caFile;

  std::string backupFolder;
  std::string backupOrigFolder;
  std::string logFolder;
  std::string queueFolder;
  // Queue files the operator set aside: delivery leaves them there, and
  // every run's log names them.
  std::string holdFolder;
  std::string runTimestamp;  // 17 digits
};

inline constexpr int32_t DefaultCallTimeoutSeconds = 600;
// "call-timeout-seconds" of section "system"; 0, a negative value or text
// that is no number give the default.
int32_t CallTimeoutSeconds(const IniFile& config);
// "ca-file" of section "system", trimmed and made absolute; empty when not set.
std::string CaFile(const IniFile& config);

// What of these settings must never be shown: the portal's and the proxy's
// passwords and the password in the portal's or the proxy's address.
SecretMask RunSecrets(const RunSettings& settings);

// Outcome levels of a run; only ever raised during a run.
inline constexpr int OutcomeNothingSent = 0;
inline constexpr int OutcomeAccepted = 1;
inline constexpr int OutcomeFailed = 2;

// Separator of the three parts of a queue file name.
inline constexpr char QueueSeparator = '!';

// The folder beside "queue" in the save folder where the operator sets queue
// files aside ("tessar /hold=NAME"); delivery never looks into it.
inline constexpr std::string_view HoldFolderName = "hold";
// The other working folders of the save folder: the queue files waiting,
// those sent, the transactions files already cut, the run logs.
inline constexpr std::string_view QueueFolderName = "queue";
inline constexpr std::string_view BackupFolderName = "backup";
inline constexpr std::string_view BackupOrigFolderName = "backup-orig";
inline constexpr std::string_view LogFolderName = "logs";
// One of them: saveFolder, with "/" added when missing, + name + "/".
std::string SaveSubfolder(std::string_view saveFolder, std::string_view name);

}  // namespace tessar
