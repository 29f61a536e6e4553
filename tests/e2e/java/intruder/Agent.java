import java.lang.instrument.Instrumentation;

/** An agent named by an option the JVM was never meant to get. */
public final class Agent {
    private Agent() {
    }

    public static void premain(String args, Instrumentation instrumentation) {
        Intruder.strike("agent");
    }

    public static void agentmain(String args, Instrumentation instrumentation) {
        Intruder.strike("attached agent");
    }
}
