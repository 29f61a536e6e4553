import com.sun.management.HotSpotDiagnosticMXBean;
import java.io.IOException;
import java.lang.management.ManagementFactory;

/**
 * Stands in for the service: takes its standard input as the real
 * application takes the key material, then reports what an attacker would
 * like to have changed about its JVM.
 */
public final class ProbeApp {
    private ProbeApp() {
    }

    public static void main(String[] args) throws IOException {
        byte[] input = System.in.readAllBytes();
        System.out.println("app started, " + input.length + " bytes of input");
        HotSpotDiagnosticMXBean vm =
                ManagementFactory.getPlatformMXBean(HotSpotDiagnosticMXBean.class);
        System.out.println("DisableAttachMechanism="
                + vm.getVMOption("DisableAttachMechanism").getValue());
        System.out.println("VELMORA_PROBE=" + System.getenv("VELMORA_PROBE"));
    }
}
