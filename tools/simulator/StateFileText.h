#pragma once

#include <QByteArray>

// The text of a state.sah as the client writes it: about 113 lines and 4 KB, fields in the
// client's order, cpu with six decimals and prog with eight, the last line terminated.
// eol is "\n" (Unix clients) or "\r\n" (Windows clients).
inline QByteArray StateFileText(double cpu, double prog, const QByteArray& eol = "\n")
{
    QByteArray out;
    auto line = [&](const QByteArray& name, const QByteArray& value) {
        out += name + '=' + value + eol;
    };
    line("ncfft", "81543");
    line("cr", "8.991199e+00");
    line("fl", "65536");
    line("cpu", QByteArray::number(cpu, 'f', 6));
    line("prog", QByteArray::number(prog, 'f', 8));
    line("potfreq", "-1");
    line("potactivity", "0");
    line("outfilepos", "1467");
    const char* const bs[] = {"bs_power",   "bs_score",      "bs_bin",
                              "bs_fft_ind", "bs_chirp_rate", "bs_fft_len"};
    for (const char* name : bs)
        line(name, "1.234567e+01");
    const char* const bg[] = {"bg_score",   "bg_power",      "bg_chisq",  "bg_bin",
                              "bg_fft_ind", "bg_chirp_rate", "bg_fft_len"};
    for (const char* name : bg)
        line(name, "0.000000");
    for (int i = 0; i < 64; ++i)
        line("bg_pot " + QByteArray::number(i), "0.512345");
    const QByteArray hex(1024, 'a');
    const char* const bp[] = {"bp_score",    "bp_power",    "bp_mean",       "bp_period",
                              "bp_freq_bin", "bp_time_bin", "bp_chirp_rate", "bp_fft_len"};
    for (const char* name : bp)
        line(name, "2.500000e+00");
    line("bp_pot", hex);
    const char* const bt[] = {"bt_score",    "bt_power",      "bt_mean",       "bt_period",
                              "bt_bperiod",  "bt_tpotind0_0", "bt_tpotind0_1", "bt_freq_bin",
                              "bt_time_bin", "bt_chirp_rate", "bt_fft_len"};
    for (const char* name : bt)
        line(name, "3.000000e+00");
    line("bt_pot", hex);
    return out;
}
