package velmora.demo.loader;

import java.security.GeneralSecurityException;
import java.util.Arrays;
import javax.crypto.Cipher;
import velmora.demo.sealing.SealingKeys;

/** Opens the sealed application archive; the layout is described in {@link SealingKeys}. */
final class SealedApplication {
    private SealedApplication() {}

    static byte[] open(byte[] sealed, char[] password) throws LoaderFailure {
        if (sealed.length < SealingKeys.HEADER_LENGTH + SealingKeys.MAC_LENGTH
            || !startsWithMagic(sealed)) {
            throw damaged("not a sealed application");
        }
        int saltStart = SealingKeys.MAGIC.length;
        int checkStart = saltStart + SealingKeys.SALT_LENGTH;
        int macStart = sealed.length - SealingKeys.MAC_LENGTH;
        try {
            SealingKeys keys =
                SealingKeys.derive(password, Arrays.copyOfRange(sealed, saltStart, checkStart));
            byte[] check = Arrays.copyOfRange(sealed, checkStart, SealingKeys.HEADER_LENGTH);
            if (!SealingKeys.sameBytes(keys.passwordCheck(), check)) {
                throw new LoaderFailure(LoaderFailure.WRONG_PASSWORD,
                    "wrong password: the key material does not open this application");
            }
            byte[] mac = Arrays.copyOfRange(sealed, macStart, sealed.length);
            if (!SealingKeys.sameBytes(keys.mac(sealed, 0, macStart), mac)) {
                throw damaged("its integrity check failed");
            }
            Cipher cipher = Cipher.getInstance(SealingKeys.TRANSFORMATION);
            cipher.init(Cipher.DECRYPT_MODE, keys.cipherKey(), keys.iv());
            return cipher.doFinal(
                sealed, SealingKeys.HEADER_LENGTH, macStart - SealingKeys.HEADER_LENGTH);
        } catch (GeneralSecurityException e) {
            throw damaged("it cannot be decrypted: " + e.getMessage());
        }
    }

    private static boolean startsWithMagic(byte[] sealed) {
        return Arrays.equals(
            sealed, 0, SealingKeys.MAGIC.length, SealingKeys.MAGIC, 0, SealingKeys.MAGIC.length);
    }

    private static LoaderFailure damaged(String reason) {
        return new LoaderFailure(
            LoaderFailure.APPLICATION_DAMAGED, "the sealed application is damaged: " + reason);
    }
}
