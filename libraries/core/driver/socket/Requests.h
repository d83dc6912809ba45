#pragma once

// The requests of the command exchange: one function per driver request, each an
// instance of the request exchange with its command, payloads, reply type and handler.
// The driver front forwards its slots here.

#include "core/driver/Completion.h"
#include "core/driver/IDriver.h"
#include "core/driver/socket/Socket.h"
#include "core/enums/types/CommEnums.h"
#include "core/enums/types/ConnectivityEnums.h"
#include "core/enums/types/DriverEnums.h"
#include "core/enums/types/InertialEnums.h"
#include "core/log/Level.h"
#include "core/wire/Playback.h"
#include "core/wire/RawData.h"
#include "core/wire/Status.h"
#include "core/wire/Test.h"

#include <memory>
#include <string>
#include <vector>

namespace qov::driver::requests {

void getStatus(Socket::Impl& impl, Completion<const StatusInfo&> done);
/// Completes, then emits the probe (if the scanner has one) on `probeInfo`.
void getProbeInfo(Socket::Impl& impl, Done done);
/// Completes, then emits the stream list on `imageInfo`.
void getImageInfo(Socket::Impl& impl, Done done);
/// Asks where the scanner streams: a group is joined and its port answered; an empty
/// answer opens a stream for `localAddress` and names it to the scanner.
void getMulticastInfo(Socket::Impl& impl, std::string localAddress,
                      Completion<unsigned short> done);
void sendScripts(Socket::Impl& impl, const std::shared_ptr<const sequence::Script>& script,
                 const std::shared_ptr<const sequence::Sequences>& sequences,
                 const std::shared_ptr<const Probe>& probe,
                 const std::shared_ptr<const UserControlsCalc>& userControls,
                 const std::shared_ptr<const parameter::Map>& parameters, Done done);
void getBlockSize(Socket::Impl& impl, Block block, Completion<unsigned int> done);
void setLogFilters(Socket::Impl& impl, std::vector<log::Level> levels, Done done);
void requestRawData(Socket::Impl& impl, const RawDataRequestInfo& request,
                    Completion<const RawDataResponseInfo&> done);
void requestBufferedImages(Socket::Impl& impl, const BufferedImageRequestInfo& request,
                           Completion<bool> done);
void runUserFunction(Socket::Impl& impl, UserFunction function, Completion<bool> done);
void runStopSequence(Socket::Impl& impl, bool run, Done done);
void setImagingAllowed(Socket::Impl& impl, bool allowed, Done done);
void scrollCine(Socket::Impl& impl, unsigned long position, Done done);
void setPlayback(Socket::Impl& impl, const cine::Playback& playback, Done done);
void ping(Socket::Impl& impl, const std::string& text, Done done);
void cancelShutdown(Socket::Impl& impl, bool cancel, Done done);
void optimizeWifi(Socket::Impl& impl, connectivity::Optimization optimization, Done done);
void requestSoftwareUpdate(Socket::Impl& impl, const std::vector<unsigned char>& image,
                           Completion<comm::SwUpdateResp> done);
void checkSoftwareVersion(Socket::Impl& impl, const std::vector<unsigned char>& first,
                          const std::vector<unsigned char>& second,
                          Completion<comm::SwCheckResp> done);
void setVcaParameters(Socket::Impl& impl, const sequence::AfeInfo& afe, Done done);
void setPowerSupply(Socket::Impl& impl, const sequence::PowerSupplyInfo& powerSupply, Done done);
void setInertialModule(Socket::Impl& impl, const sequence::InertialInfo& inertial,
                       const inertial::Actions& actions, Done done);
void sendVibroParameter(Socket::Impl& impl, Done done);
void sendShutdownParameter(Socket::Impl& impl, Done done);
void requestQualityStatistics(Socket::Impl& impl, unsigned char first, unsigned char second,
                              Done done);
void calibrateImu(Socket::Impl& impl, const inertial::CalibrationType& type, Done done);
void runTest(Socket::Impl& impl, const test::Run& run, Completion<const test::Result&> done);

} // namespace qov::driver::requests
