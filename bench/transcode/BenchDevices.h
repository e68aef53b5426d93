#pragma once
// The shipped device file with two renderers of the benchmarks' own in place of
// its devices: "0" (any renderer) takes the source's H.264 in MPEG-TS, so its
// rendition is a remux; "hd720" (User-Agent "bench720") takes 720p only, so its
// rendition is an encode with the shipped x264 preset.

#include <fstream>
#include <sstream>
#include <string>

inline std::string BenchDevices(const std::string& sourceDir) {
    std::ifstream shipped(sourceDir + "/data/TesmarinDevices.tsmx");
    std::stringstream text;
    text << shipped.rdbuf();
    const std::string xml = text.str();
    const size_t from = xml.find("<Devices>"), to = xml.find("</Devices>");
    if (from == std::string::npos || to == std::string::npos) return {};
    const std::string devices = R"(<Devices>
    <Device ID="0">
      <Description manufacturer="Bench" model="Remux" system="PAL"/>
      <Video><Format id="ts_h264" format="mpegts" encode="1" default="1"><Codec id="h264_hd|aac_enc"/></Format></Video>
    </Device>
    <Device ID="hd720">
      <Description manufacturer="Bench" model="720p" system="PAL"><Identity useragent="bench720"/></Description>
      <Video><Format id="ts_720p" format="mpegts" encode="1" default="1"><Codec id="h264_720p|aac_enc"/></Format></Video>
    </Device>
  )";
    return xml.substr(0, from) + devices + xml.substr(to);
}
