# The fuzz targets; included from tools/fuzz/CMakeLists.txt or, without touching the
# project's lists, from Fuzz.cmake once every library target exists.

if(NOT QOV_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
endif()

# Coverage feedback from the decoding code, not only from the entry point.
foreach(library qov_wire qov_probe qov_prescan qov_enums)
    target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
endforeach()

set(fuzz_decoders
    "message=qov::comm::Message"
    "header=qov::comm::hdr"
    "maybe_error=qov::comm::MaybeError"
    "status=qov::StatusInfo"
    "freeze=qov::FreezeInfo"
    "button=qov::ButtonInfo"
    "shutdown=qov::ShutdownInfo"
    "playback=qov::cine::Playback"
    "raw_data_response=qov::RawDataResponseInfo"
    "test_result=qov::test::Result"
    "log_entries=qov::log::Entries"
    "calibration=qov::inertial::CalibrationInfo"
    "probe=qov::Probe"
    "maybe_probe=qov::comm::MaybeProbe"
    "image_info=qov::ImageInfo"
    "stream_list=qov::StreamList"
    "frame_tag=qov::FrameTag"
    "script=qov::sequence::Script"
    "sequences=qov::sequence::Sequences"
    "user_controls=qov::UserControlsCalc"
    "sw_check=qov::comm::SwCheckResp"
    "sw_update=qov::comm::SwUpdateResp"
    "user_function=qov::driver::UserFunction")

add_custom_target(fuzz_wire)
foreach(entry IN LISTS fuzz_decoders)
    string(FIND "${entry}" "=" split)
    string(SUBSTRING "${entry}" 0 ${split} name)
    math(EXPR typeStart "${split} + 1")
    string(SUBSTRING "${entry}" ${typeStart} -1 type)
    add_executable(fuzz_wire_${name} ${CMAKE_CURRENT_LIST_DIR}/WireFuzz.cpp)
    target_compile_definitions(fuzz_wire_${name} PRIVATE QOV_FUZZ_TYPE=${type})
    target_compile_options(fuzz_wire_${name} PRIVATE ${QOV_WARNINGS} -fsanitize=fuzzer)
    target_link_options(fuzz_wire_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_wire_${name} PRIVATE qov::wire)
    set_target_properties(fuzz_wire_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                       ${PROJECT_BINARY_DIR}/fuzz)
    add_dependencies(fuzz_wire fuzz_wire_${name})
endforeach()

add_executable(fuzz_wire_seeds ${CMAKE_CURRENT_LIST_DIR}/Seeds.cpp)
target_compile_options(fuzz_wire_seeds PRIVATE ${QOV_WARNINGS})
target_link_libraries(fuzz_wire_seeds PRIVATE qov::wire qov::wire_samples)
set_target_properties(fuzz_wire_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
add_dependencies(fuzz_wire fuzz_wire_seeds)

# The readers that see the network's raw bytes first: the command channel's packet reader
# (with the sub-packet split, the message header and the router's unasked handlers) and
# the image stream's datagram walk into frame reassembly. Their seeds come from the
# loopback scanner peer.
foreach(library qov_comm qov_driver)
    target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
endforeach()

add_custom_target(fuzz_net)
foreach(name packet datagram)
    if(name STREQUAL "packet")
        set(source PacketFuzz.cpp)
    else()
        set(source DatagramFuzz.cpp)
    endif()
    add_executable(fuzz_net_${name} ${CMAKE_CURRENT_LIST_DIR}/${source})
    # The packet reader runs on a coroutine stack, which the sanitizers cannot follow.
    target_compile_options(fuzz_net_${name} PRIVATE ${QOV_WARNINGS} -fsanitize=fuzzer
                                                    ${QOV_COROUTINE_SANITIZER_FLAGS})
    target_link_options(fuzz_net_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_net_${name} PRIVATE qov::driver)
    set_target_properties(fuzz_net_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                      ${PROJECT_BINARY_DIR}/fuzz)
    add_dependencies(fuzz_net fuzz_net_${name})
endforeach()

add_executable(fuzz_net_seeds ${CMAKE_CURRENT_LIST_DIR}/NetSeeds.cpp)
target_compile_options(fuzz_net_seeds PRIVATE ${QOV_WARNINGS})
target_link_libraries(fuzz_net_seeds PRIVATE qov::scanner_peer qov::wire)
set_target_properties(fuzz_net_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
add_dependencies(fuzz_net fuzz_net_seeds)
