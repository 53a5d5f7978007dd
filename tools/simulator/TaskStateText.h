#pragma once

#include <QByteArray>

// The text of a BOINC slot's boinc_task_state.xml as the client writes it at a checkpoint: one
// <active_task> element, one child per line, reals with six decimals, no XML declaration.
// eol is "\n"; "\r\n" stands for a Windows client's file.
inline QByteArray TaskStateText(double cpu, double fraction, const QByteArray& eol = "\n",
                                const QByteArray& resultName = "21no08aa.12345.6789.3.30.112_1")
{
    QByteArray out = "<active_task>" + eol;
    auto element = [&](const QByteArray& name, const QByteArray& value) {
        out += "    <" + name + '>' + value + "</" + name + '>' + eol;
    };
    element("project_master_url", "https://setiathome.berkeley.edu/");
    element("result_name", resultName);
    element("checkpoint_cpu_time", QByteArray::number(cpu, 'f', 6));
    element("checkpoint_elapsed_time", QByteArray::number(cpu * 1.04, 'f', 6));
    element("fraction_done", QByteArray::number(fraction, 'f', 6));
    element("peak_working_set_size", "98304000.000000");
    element("peak_swap_size", "123904000.000000");
    element("peak_disk_usage", "1703936.000000");
    out += "</active_task>" + eol;
    return out;
}
