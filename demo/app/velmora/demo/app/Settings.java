package velmora.demo.app;

import java.util.List;

/** The operator's launch settings, as the running JVM and its properties show them. */
final class Settings {
    private static final List<String> MEMORY_OPTIONS = List.of("Xss", "Xms", "Xmx", "Xmn");

    private Settings() {}

    static void print(List<String> options) {
        for (String name : MEMORY_OPTIONS) {
            System.out.println("setting: " + name + "=" + lastValue(options, "-" + name));
        }
        System.out.println("setting: logLevel=" + System.getProperty("log.level"));
        System.out.println("setting: adminPort=" + Long.getLong("admin-port"));
        System.out.println("setting: iotdbEnabled=" + Boolean.getBoolean("iotdbEnabled"));
        System.out.println("setting: mqttEnabled=" + Boolean.getBoolean("mqttEnabled"));
    }

    // A later option overrides an earlier one, as the JVM itself reads them.
    private static String lastValue(List<String> options, String prefix) {
        String value = "(default)";
        for (String option : options) {
            if (option.startsWith(prefix)) {
                value = option.substring(prefix.length());
            }
        }
        return value;
    }
}
