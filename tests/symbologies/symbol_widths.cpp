#include "symbologies/symbol_widths.h"

#include <array>
#include <string_view>

#include "symbologies/line_fixture.h"

namespace talv::symbologies::testing {

namespace {

// ISO/IEC 15417 Table 1, values 0 to 105.
constexpr std::array<std::string_view, 106> kCode128 = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232",
};

}  // namespace

int Code128Check(int startValue, const std::vector<int>& values) {
    long long sum = startValue;
    for (std::size_t i = 0; i < values.size(); ++i) sum += static_cast<long long>(i + 1) * values[i];
    return static_cast<int>(sum % 103);
}

std::string Code128Symbol(int startValue, const std::vector<int>& values, int check) {
    std::string widths(kCode128.at(static_cast<std::size_t>(startValue)));
    for (int v : values) widths += kCode128.at(static_cast<std::size_t>(v));
    widths += kCode128.at(static_cast<std::size_t>(check < 0 ? Code128Check(startValue, values) : check));
    return widths + "2331112";
}

// The generated symbol of all 43 characters holds them in value order
// behind its start character.
std::string Code93Character(int value) {
    const std::string all = ZintCaseNamed("code93_all_characters").Widths;
    return all.substr(6 + 6 * static_cast<std::size_t>(value), 6);
}

std::vector<int> Code93WithChecks(const std::vector<int>& data) {
    std::vector<int> values = data;
    int c = 0;
    for (std::size_t i = 0; i < data.size(); ++i) c += data[i] * static_cast<int>((data.size() - 1 - i) % 20 + 1);
    values.push_back(c % 47);
    int k = 0;
    for (std::size_t i = 0; i < values.size(); ++i) k += values[i] * static_cast<int>((values.size() - 1 - i) % 15 + 1);
    values.push_back(k % 47);
    return values;
}

std::string Code93Symbol(const std::vector<int>& values) {
    std::string widths = "111141";
    for (int v : values) widths += v < 0 ? std::string("111111") : Code93Character(v);
    return widths + "1111411";
}

}  // namespace talv::symbologies::testing
