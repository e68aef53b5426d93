/*
 * Holds the known media extensions as flat strings in the shape that
 * CDBFuncsFormat::IsExtensionInList searches: it looks for the extension followed by ";", so the
 * last entry needs its ";" as well.
 */
#include "core/Records/DBFuncsExtensions.h"

const std::string CDBFuncsExtensions::s_VideoExtensions =
    ".3gp;.3g2;.amc;.asf;.avi;.divx;.dv;.dvr-ms;.f4v;.flv;.iso;.m2p;.m2t;.m2ts;.m2v;.m4v;.mkv;.mod;.mov;.mp4;.mpe;"
    ".mpeg;.mpg;.mts;.ogm;.rec;.rm;.rmvb;.tp;.trp;.ts;.vob;.vro;.webm;.wmv;.wtv;";

const std::string CDBFuncsExtensions::s_AudioExtensions =
    ".aa3;.aac;.au;.ac3;.aif;.amr;.ape;.dts;.fla;.flac;.m4a;.m4b;.m4r;.mmf;.mp+;.mp2;.mp3;.mpc;.ogg;.oma;.shn;.tta;"
    ".wav;.wave;.wma;.wv;";

// The order carries no meaning for a substring search, so a new extension can go anywhere between
// two entries.
const std::string CDBFuncsExtensions::s_ImageExtensions =
    ".3fr;.arw;.bay;.bmp;.bmq;.cine;.cr2;.crw;.cs1;.cut;.dc2;.dcr;.dds;.dng;.drf;.dsc;.erf;.exr;.fff;.g3;.gif;.hdr;"
    ".ia;.ico;.iff;.iiq;.j2k;.j2c;.jng;.jp2;.jpg;.jif;.jpeg;.jpe;.k25;.kc2;.kdc;.koa;.lbm;.mdc;.mef;.mng;.mos;.mpo;"
    ".mrw;.nef;.nrw;.orf;.pbm;.pcd;.pct;.pcx;.pef;.pfm;.pgm;.pict;.pic;.png;.ppm;.psd;.ptx;.pxn;.qtk;.raf;.ras;.raw;"
    ".rdc;.rw2;.rwz;.sgi;.sr2;.srf;.sti;.tga;.tif;.tiff;.wbmp;.x3f;";

const std::string CDBFuncsExtensions::s_PlaylistExtensions = ".pls;.m3u;.wpl;";
