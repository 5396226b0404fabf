#pragma once
// The SOAP side of the usws_fwbterminals service: reading a call, writing
// its answers, its faults and the service description.
#include <string>

namespace tessar::portal_sim {

// usws_fwbterminals_Run takes ten parameters, from m_UserName to file.
inline constexpr int ParameterCount = 10;

struct SoapCall {
  std::string error;  // why the envelope is malformed; empty when fine
  std::string values[ParameterCount];
};

// Reads a usws_fwbterminals_Run envelope; a malformed one sets error.
SoapCall ReadCall(const std::string& body);

std::string FaultEnvelope(const std::string& text);
std::string ResultEnvelope(const std::string& result);
// The service description, with address as the service's location.
std::string Wsdl(const std::string& address);

}  // namespace tessar::portal_sim
