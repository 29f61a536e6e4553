package velmora.demo.app;

import java.util.List;

/** Whether the platform packages the service reaches into were opened to it. */
final class OpenPackages {
    private static final List<String> PACKAGES =
        List.of("jdk.internal.loader", "java.lang", "java.net");

    private OpenPackages() {}

    static void print(Module application) {
        Module base = Object.class.getModule();
        for (String name : PACKAGES) {
            String state = base.isOpen(name, application) ? "open" : "closed";
            System.out.println("package: java.base/" + name + " " + state);
        }
    }
}
